#!/usr/bin/python3 -B
"""The main window under a window manager from Debian (Openbox), as a desktop shows it: its
window has a fixed size, so it offers no resizing and no maximizing. Its Motif hints, which
window managers read for what to offer, say so (move, minimize and close alone), the window
manager offers neither action, and a request for another size leaves the window as it is.

Usage: test_window_manager.py PATH-TO-kvm4410sfp LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import shutil
import time

from panel_driver import Panel
from xsession import SessionError, expect, poll, run_checks

# _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
FUNCTIONS_FIELD, FUNCTION_ALL, FUNCTION_RESIZE, FUNCTION_MAXIMIZE = 2, 0x1, 0x2, 0x10
MOTIF_FUNCTIONS = {0x2: "resize", 0x4: "move", 0x8: "minimize", 0x10: "maximize", 0x20: "close"}
OFFERED = {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MOVE"}
# Full screen is the window manager's own to offer: no hint of the window's says anything of it.
NOT_OFFERED = {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}
# How long a refused resize is given to show, were it not refused.
RESIZE_SETTLE = 1.0


def start_window_manager(session):
    openbox = shutil.which("openbox")
    if openbox is None:
        raise SessionError("openbox is not installed (bash scripts/setup.sh installs it)")
    home = os.path.join(session.directory.name, "home")
    os.makedirs(home)
    session.start([openbox, "--sm-disable"], {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
    poll("the window manager to take the screen", lambda: session.xprop(None, "_NET_SUPPORTING_WM_CHECK"), 20)


def drive(session, arguments, checks):
    program, libraries = arguments
    start_window_manager(session)
    checks.append("Openbox took the screen")
    panel = Panel(session, [program], {"SFP_VISA_LIBRARY": os.path.join(libraries, "libsimvisa.so"),
                                        "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so")})
    panel.wait_for_panel()

    hints = session.xprop(panel.main, "_MOTIF_WM_HINTS")
    fields = [int(field, 16) for field in hints.split(",")] if hints else []
    if len(fields) != 5:
        raise SessionError(f"the main window's Motif hints are {hints!r}, wanted five fields")
    functions = fields[FUNCTIONS_FIELD - 1]
    expect("the Motif hints' fields (functions and decorations)", fields[0] & 0x3, 0x3)
    offered = sorted(name for bit, name in MOTIF_FUNCTIONS.items() if functions & bit)
    expect("the functions the Motif hints offer", offered, ["close", "minimize", "move"])
    if functions & (FUNCTION_ALL | FUNCTION_RESIZE | FUNCTION_MAXIMIZE):
        raise SessionError(f"the Motif hints offer resizing or maximizing: functions {functions:#x}")
    checks.append("its Motif hints offer move, minimize and close alone")

    actions = set(panel.until("the window manager's actions for the main window",
                              lambda: session.xprop(panel.main, "_NET_WM_ALLOWED_ACTIONS")).replace(",", " ").split())
    missing, offered_anyway = OFFERED - actions, NOT_OFFERED & actions
    if missing or offered_anyway:
        raise SessionError(f"the window manager offers {sorted(actions)}: {sorted(missing)} missing, "
                           f"{sorted(offered_anyway)} offered")
    checks.append("the window manager offers neither resizing nor maximizing")

    before = session.geometry(panel.main)
    session.xdotool("windowsize", str(panel.main), str(before[2] + 200), str(before[3] + 100))
    time.sleep(RESIZE_SETTLE)
    expect("the main window's size after a request for another", session.geometry(panel.main)[2:], before[2:])
    checks.append("a request for another size left it as it was")

    expect("the program's exit status after System, Exit", panel.exit_by_menu(), 0)


if __name__ == "__main__":
    run_checks("window manager", 2, __doc__, drive)
