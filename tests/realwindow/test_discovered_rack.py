#!/usr/bin/python3 -B
"""The panel as a user without a vendor VISA meets a card behind a gateway: kvm4410-sim serving
VXI-11 through the portmapper of the test's own network namespace (tests/support/netns.py),
`kvm4410ctl --gpib 9 --save discover 127.0.0.1` keeping the card in the user's rack description
(XDG_CONFIG_HOME of the test's own), then the panel started as installed with nothing in its
environment that names a VISA library or a description: its search finds the card, it comes up
live on the bundled simvisa and a click closes the card's relay.

Usage: test_discovered_rack.py PATH-TO-kvm4410sfp PATH-TO-kvm4410ctl PATH-TO-kvm4410-sim LIBRARY-FOLDER
       LIBRARY-DIR-FROM-PROGRAM
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import shutil
import subprocess

from card_simulator import CardSimulator
from panel_driver import Panel, live_lamp_pixels
from test_card_faults import COLUMN, ROW
from xsession import SessionError, expect, run_checks


def installed(session, programs, libraries, library_dir_from_program):
    """The programs and the libraries laid out as the package installs them; the programs' paths."""
    prefix = os.path.join(session.directory.name, "usr")
    library_folder = os.path.normpath(os.path.join(prefix, "bin", library_dir_from_program))
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(library_folder)
    for library in ("libsimvisa.so", "libsimvisa_vxi11.so", "libkvm4410_32.so"):
        shutil.copy(os.path.join(libraries, library), library_folder)
    return [shutil.copy(program, os.path.join(prefix, "bin")) for program in programs], library_folder


def drive(session, arguments, checks):
    panel_program, ctl_program, simulator_program, libraries, library_dir_from_program = arguments
    for name in list(os.environ):
        if name.startswith(("SFP_", "SIMVISA_")):
            del os.environ[name]
    (panel_program, ctl_program), library_folder = installed(
        session, (panel_program, ctl_program), os.path.abspath(libraries), library_dir_from_program)
    config = os.path.join(session.directory.name, "config")
    rack = os.path.join(config, "kvm4410sfp", "rack.yaml")
    user = {"XDG_CONFIG_HOME": config}
    # The simulator goes when the test ends, however it ends.
    simulator = CardSimulator(simulator_program, session, ["--vxi11", "127.0.0.1:0"])
    simulator.start()
    found = subprocess.run([ctl_program, "--gpib", "9", "--save", "discover", "127.0.0.1"],
                           env=dict(os.environ, **user), capture_output=True, text=True, timeout=120)
    expect("discover's exit status", found.returncode, 0)
    if f"saved GPIB-VXI0::112::INSTR to {rack}" not in found.stdout:
        raise SessionError(f"discover --save did not say it saved the card:\n{found.stdout}{found.stderr}")
    checks.append("discover found the card behind GPIB address 9 and saved it")

    panel = Panel(session, [panel_program], {**user, "QT_LOGGING_RULES": "sfp.connect=true"})
    panel.wait_for_panel()
    rectangle, opened, (columns, rows) = panel.wait_for_matrix()
    if live_lamp_pixels(opened, rectangle) == 0:
        raise SessionError("the panel on the saved rack description is not live:\n" + panel.program.output())
    said = (f"VISA {os.path.join(library_folder, 'libsimvisa.so')} (the bundled simvisa: no system VISA "
            f"loaded), rack description {rack}")
    panel.until(f"the log line {said!r}", lambda: said in panel.program.output())
    panel.until("the search to take the saved card",
                lambda: '"GPIB-VXI0::112::INSTR": viOpen = 0x00000000' in panel.program.output())
    checks.append("the panel came up live on the saved card through the bundled simvisa")
    x, y = columns[COLUMN], rows[ROW]
    panel.toggle(x, y, opened)
    panel.until("the card's relay to close", lambda: simulator.relay(ROW, COLUMN) == "1")
    checks.append("a click closed the card's relay through the gateway")
    expect("the exit status after System, Exit", panel.exit_by_menu(), 0)


if __name__ == "__main__":
    run_checks("discovered rack", 5, __doc__, drive)
