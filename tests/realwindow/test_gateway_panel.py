#!/usr/bin/python3 -B
"""The panel on a card behind a gateway that takes device names only as it writes them, in lower
case (tests/support/vxi11_gateway.py before kvm4410-sim's card, registered with the portmapper),
started as the README shows it: `-a TCPIP0::127.0.0.1::gpib0,9,14::INSTR`, which the panel
upper-cases. Run inside tests/support/netns.py.
- It comes up live and a click closes the card's relay; the gateway was asked for GPIB0,9,14,
  refused it, and then took gpib0,9,14.
- A device the gateway lacks: the panel comes up non-live without a box, as ever, and simvisa's
  one line says why on standard error and in the sfp.connect log.

Usage: test_gateway_panel.py PATH-TO-kvm4410sfp PATH-TO-kvm4410-sim LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import sys

from card_simulator import CardSimulator
from panel_driver import Panel, live_lamp_pixels
from test_card_faults import COLUMN, ROW
from test_vxi11_panel import GATEWAY, GatewayPanel
from xsession import SessionError, expect, run_checks

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import vxi11_gateway  # noqa: E402

LACKING = "TCPIP0::127.0.0.1::gpib0,3::INSTR"


class NamedPanel(GatewayPanel):
    """The panel started on the resource `name`, its connection logged."""

    def __init__(self, session, program, libraries, name):
        Panel.__init__(self, session, [program, "-a", name], {
            "SFP_VISA_LIBRARY": os.path.join(libraries, "libsimvisa.so"),
            "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so"),
            "QT_LOGGING_RULES": "sfp.messagebox=true;sfp.connect=true"})
        self.seen = 0


def drive(session, arguments, checks):
    program, simulator_program, libraries = (os.path.abspath(path) for path in arguments)
    simulator = CardSimulator(simulator_program, session)
    log = os.path.join(session.directory.name, "gateway.log")
    session.keep_log("the gateway's create_link calls", log)
    gateway = None
    try:
        simulator.start()
        gateway, _ = vxi11_gateway.start(simulator.port, log=log, register=True)
        panel = NamedPanel(session, program, libraries, GATEWAY)
        panel.wait_for_panel()
        rectangle, opened, (columns, rows) = panel.wait_for_matrix()
        if live_lamp_pixels(opened, rectangle) == 0:
            raise SessionError("the panel on the gateway's card is not live")
        # Each open of the resource (the panel's own, to see where the card sits, and the
        # driver's) asks as the name is written, then in lower case.
        with open(log) as lines:
            asked = lines.read().splitlines()
        refused_then_taken = ["create_link GPIB0,9,14 21", "create_link gpib0,9,14 0"]
        expect("what the gateway was asked", asked, refused_then_taken * max(1, len(asked) // 2))
        checks.append("the panel came up live through the gateway, gpib0,9,14 asked for in lower case")
        panel.click_working(columns[COLUMN], rows[ROW], opened)
        expect("the card's relay after a click", simulator.relay(ROW, COLUMN), "1")
        checks.append("a click closed the card's relay")
        expect("the exit status after System, Exit", panel.exit_by_menu(), 0)

        panel = NamedPanel(session, program, libraries, LACKING)
        panel.wait_for_panel()
        rectangle, opened, _ = panel.wait_for_matrix()
        if live_lamp_pixels(opened, rectangle) != 0:
            raise SessionError("the panel on a device the gateway lacks is live")
        line = (f"simvisa: {LACKING.upper()} does not open: 127.0.0.1 port ")
        said = [text for text in panel.program.output().splitlines() if line in text]
        if not said or "are refused (VXI-11 error 3: device not accessible)" not in said[0]:
            raise SessionError(f"the panel's output does not give simvisa's line {line!r}...")
        # One line for each open that failed: the panel's own, and the driver's after it.
        expect("simvisa's lines for the failed opens", said, said[:1] * len(said))
        checks.append("a device the gateway lacks: a silent non-live panel, simvisa's line in its log: " + said[0])
        expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    finally:
        if gateway:
            gateway.terminate()
            gateway.wait()
        simulator.stop()


if __name__ == "__main__":
    run_checks("panel through a gateway of lower-case names", 3, __doc__, drive)
