#!/usr/bin/python3 -B
"""The panel on a card behind a LAN/GPIB gateway, as a user starts it: simvisa as the VISA
library and `-a TCPIP0::127.0.0.1::gpib0,9,14::INSTR`, no rack description, kvm4410-sim serving
VXI-11 and found through the portmapper. Run inside tests/support/netns.py.
- A click closes the card's relay; a relay that pyvisa-py closes over VXI-11 shows closed after
  Sync; Reset opens every relay on the card and on the screen.
- The simulator paused: a click reports "Time Out !" and leaves the crosspoint as it was; resumed,
  the card takes the late click, a Sync shows it, and the next click works.

Usage: test_vxi11_panel.py PATH-TO-kvm4410sfp PATH-TO-kvm4410-sim LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os

from card_simulator import CardSimulator
from panel_driver import Panel, live_lamp_pixels, shows_row_1_closed
from test_card_faults import COLUMN, ROW, TIME_OUT, FaultPanel, expect_taken
from xsession import SessionError, expect, run_checks

GATEWAY = "TCPIP0::127.0.0.1::gpib0,9,14::INSTR"
PYVISA_COLUMN = 3


class GatewayPanel(FaultPanel):
    """The panel started on the gateway's card by name, as the README shows it."""

    def __init__(self, session, program, libraries):
        Panel.__init__(self, session, [program, "-a", GATEWAY], {
            "SFP_VISA_LIBRARY": os.path.join(libraries, "libsimvisa.so"),
            "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so"),
            "QT_LOGGING_RULES": "sfp.messagebox=true;sfp.instrument=true"})
        self.seen = 0

    def reset_by_menu(self):
        self.choose_from_menu("System", "Reset")


def close_with_pyvisa_py(channel):
    import pyvisa
    manager = pyvisa.ResourceManager("@py")
    card = manager.open_resource(GATEWAY, read_termination="\n", write_termination="\n", timeout=3000)
    card.write(f"ROUT:CLOS (@{channel})")
    closed = card.query(f"ROUT:CLOS? (@{channel})")
    card.close()
    manager.close()
    return closed


def drive(session, arguments, checks):
    program, simulator_program, libraries = (os.path.abspath(path) for path in arguments)
    simulator = CardSimulator(simulator_program, session, ["--vxi11", "127.0.0.1:0"])
    try:
        simulator.start()
        panel = GatewayPanel(session, program, libraries)
        panel.wait_for_panel()
        rectangle, opened, (columns, rows) = panel.wait_for_matrix()
        if live_lamp_pixels(opened, rectangle) == 0:
            raise SessionError("the panel on the gateway's card is not live:\n" + panel.program.output())
        x, y = columns[COLUMN], rows[ROW]
        screen = panel.click_working(x, y, opened)
        expect("the card's relay after a click", simulator.relay(ROW, COLUMN), "1")
        checks.append("a click closed the card's relay")

        other = columns[PYVISA_COLUMN]
        expect("pyvisa-py's relay", close_with_pyvisa_py(f"{ROW}{PYVISA_COLUMN}"), "1")
        panel.sync_by_menu()
        screen = panel.until("pyvisa-py's relay to show closed after Sync",
                             lambda: (image := session.screenshot()) and shows_row_1_closed(image, other, y) and image)
        checks.append("a relay closed with pyvisa-py showed closed after Sync")

        panel.reset_by_menu()
        panel.shows(x, y, "0", opened)
        panel.shows(other, y, "0", opened)
        expect("the card's relays after Reset", (simulator.relay(ROW, COLUMN), simulator.relay(ROW, PYVISA_COLUMN)),
               ("0", "0"))
        checks.append("Reset opened the relays on the card and on the screen")

        simulator.pause()
        panel.click_reporting(x, y, TIME_OUT)
        panel.shows(x, y, "0", opened)
        simulator.resume()
        expect_taken("the relay once the card took the late click", lambda: simulator.relay(ROW, COLUMN), "1")
        panel.sync_by_menu()
        screen = panel.shows(x, y, "1", opened)
        checks.append("paused: Time Out !; resumed: the card took the late click, and Sync showed it")
        panel.click_working(x, y, screen)
        expect("the card's relay after the next click", simulator.relay(ROW, COLUMN), "0")
        checks.append("the next click worked")
        expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    finally:
        simulator.stop()


if __name__ == "__main__":
    run_checks("panel over VXI-11", 3, __doc__, drive)
