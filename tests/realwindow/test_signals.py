#!/usr/bin/python3 -B
"""The program's own arguments and the user's signals, in a real window on a private X server:
- Qt's options on the command line (-geometry, -reverse, -style) are the program's arguments, not
  Qt's: the main window comes up centred all the same;
- SIGTERM, SIGINT and SIGHUP end the panel on kvm4410-sim as System, Exit does, with status 0, the
  driver session closed and the card keeping the relay the panel closed; also while a message box
  waits for the user at start-up.

Usage: test_signals.py PATH-TO-kvm4410sfp PATH-TO-kvm4410-sim LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import signal
import socket
import subprocess
import sys

from card_simulator import CardSimulator
from panel_driver import MAIN_SIZE, MAIN_TOP_LEFT, STEP_TIMEOUT, Panel, live_lamp_pixels
from test_card_faults import COLUMN, ROW, FaultPanel, rack
from xsession import MissingTools, SessionError, XSession, require_tools

SKIPPED = 77
SESSION_CLOSED = "kvm4410_close = 0x00000000"


def expect(what, got, wanted):
    if got != wanted:
        raise SessionError(f"{what}: got {got!r}, wanted {wanted!r}")


def open_on_the_card(simulator, row, column):
    """Opens the relay through a connection of the test's own, so that the next panel starts with
    every relay open."""
    with socket.create_connection(("127.0.0.1", simulator.port), timeout=STEP_TIMEOUT) as connection:
        connection.sendall(f"ROUT:OPEN (@{row}{column})\n*OPC?\n".encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = connection.recv(64)
            if not chunk:
                break
            answer += chunk
    expect("the card's answer to the test's own *OPC?", answer.strip(), b"1")


def ended_by(panel, number):
    """Sends the signal; the program's exit status once it has ended."""
    panel.program.process.send_signal(number)
    try:
        return panel.program.process.wait(timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise SessionError(f"the program was still running {STEP_TIMEOUT} s after {number.name}") from None


def qt_options_and_a_signal_during_a_box(session, program, checks):
    panel = Panel(session, [program, "-geometry", "200x150+0+0", "-reverse", "-style", "windows"],
                  {"SFP_VISA_LIBRARY": os.path.join(session.directory.name, "no-visa", "libvisa.so")})
    panel.wait_for_box()
    expect("the main window with Qt's options on the command line", session.geometry(panel.main),
           (*MAIN_TOP_LEFT, *MAIN_SIZE))
    checks.append("-geometry left the window centred")
    expect("the exit status after SIGTERM while the box waits", ended_by(panel, signal.SIGTERM), 0)
    checks.append("SIGTERM while a box waited ended it with status 0")


def signals_on_a_live_panel(session, program, simulator_program, libraries, checks):
    simulator = CardSimulator(simulator_program, session.directory.name)
    try:
        simulator.start()
        description = rack(session.directory.name, simulator.port)
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            panel = FaultPanel(session, program, libraries, description)
            panel.wait_for_panel()
            rectangle, screen, (columns, rows) = panel.wait_for_matrix()
            if live_lamp_pixels(screen, rectangle) == 0:
                raise SessionError("the panel on kvm4410-sim is not live:\n" + panel.program.output())
            panel.click_working(columns[COLUMN], rows[ROW], screen)
            expect("the card's relay after the click", simulator.relay(ROW, COLUMN), "1")
            expect(f"the exit status after {number.name}", ended_by(panel, number), 0)
            if SESSION_CLOSED not in panel.program.output():
                raise SessionError(f"{number.name} ended the program without closing the driver session:\n"
                                   + panel.program.output())
            expect(f"the card's relay after {number.name}", simulator.relay(ROW, COLUMN), "1")
            checks.append(f"{number.name} ended a live panel as Exit does")
            open_on_the_card(simulator, ROW, COLUMN)
    finally:
        simulator.stop()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, frame: sys.exit(f"stopped by signal {received}"))
    try:
        require_tools()
    except MissingTools as missing:
        print(f"skipped: {missing}")
        sys.exit(SKIPPED)
    program, simulator_program, libraries = (os.path.abspath(path) for path in sys.argv[1:])
    checks = []
    try:
        with XSession() as session:
            try:
                qt_options_and_a_signal_during_a_box(session, program, checks)
                signals_on_a_live_panel(session, program, simulator_program, libraries, checks)
            except SessionError as error:
                outputs = "".join(f"--- program {number} ---\n{started.output()}"
                                  for number, started in enumerate(session.programs))
                raise SessionError(f"{error}\n{outputs}") from None
    except SessionError as error:
        sys.exit(f"FAILED: {error}")
    print("signals and arguments: " + ", ".join(checks) + ": all as expected")


if __name__ == "__main__":
    main()
