#!/usr/bin/python3 -B
"""The program's own arguments and the user's signals, in a real window on a private X server:
- Qt's options on the command line (-geometry, -reverse, -style) are the program's arguments, not
  Qt's: the main window comes up centred all the same;
- SIGTERM, SIGINT and SIGHUP end the program as System, Exit does, with status 0: the panel on
  kvm4410-sim with its driver session closed and the card keeping the relay the panel closed, and
  the non-live panel also while a message box waits for the user at start-up.

Usage: test_signals.py PATH-TO-kvm4410sfp PATH-TO-kvm4410-sim LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import signal
import subprocess

from card_simulator import CardSimulator
from panel_driver import MAIN_SIZE, MAIN_TOP_LEFT, STEP_TIMEOUT, Panel
from test_card_faults import COLUMN, ROW, live_panel
from xsession import SessionError, expect, run_checks

SESSION_CLOSED = "kvm4410_close = 0x00000000"


def ended_by(panel, number):
    """Sends the signal; the program's exit status once it has ended."""
    panel.program.process.send_signal(number)
    try:
        return panel.program.process.wait(timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise SessionError(f"the program was still running {STEP_TIMEOUT} s after {number.name}") from None


def qt_options_and_signals_on_a_non_live_panel(session, program, checks):
    no_visa = {"SFP_VISA_LIBRARY": os.path.join(session.directory.name, "no-visa", "libvisa.so")}
    panel = Panel(session, [program, "-geometry", "200x150+0+0", "-reverse", "-style", "windows"], no_visa)
    panel.wait_for_box()
    expect("the main window with Qt's options on the command line", session.geometry(panel.main),
           (*MAIN_TOP_LEFT, *MAIN_SIZE))
    checks.append("-geometry left the window centred")
    expect("the exit status after SIGTERM while the box waits", ended_by(panel, signal.SIGTERM), 0)
    checks.append("SIGTERM while a box waited ended it with status 0")
    for number in (signal.SIGINT, signal.SIGHUP):
        panel = Panel(session, [program], no_visa)
        panel.wait_for_box()
        panel.dismiss_box()
        panel.wait_for_matrix()
        expect(f"the exit status after {number.name}", ended_by(panel, number), 0)
        checks.append(f"{number.name} ended it with status 0")


def sigterm_on_a_live_panel(session, program, simulator_program, libraries, checks):
    simulator = CardSimulator(simulator_program, session)
    try:
        simulator.start()
        panel, screen, (x, y) = live_panel(session, program, libraries, simulator)
        panel.click_working(x, y, screen)
        expect("the card's relay after the click", simulator.relay(ROW, COLUMN), "1")
        expect("the exit status after SIGTERM", ended_by(panel, signal.SIGTERM), 0)
        if SESSION_CLOSED not in panel.program.output():
            raise SessionError("SIGTERM ended the program without closing the driver session:\n"
                               + panel.program.output())
        expect("the card's relay after SIGTERM", simulator.relay(ROW, COLUMN), "1")
        checks.append("SIGTERM ended a live panel as Exit does")
    finally:
        simulator.stop()


def drive(session, arguments, checks):
    program, simulator_program, libraries = (os.path.abspath(path) for path in arguments)
    qt_options_and_signals_on_a_non_live_panel(session, program, checks)
    sigterm_on_a_live_panel(session, program, simulator_program, libraries, checks)


if __name__ == "__main__":
    run_checks("signals and arguments", 3, __doc__, drive)
