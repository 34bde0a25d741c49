#!/usr/bin/python3 -B
"""The program in a real window, used as a user would: with no VISA library to be had it says so in
a message box and comes up as a non-live panel, centred on the screen; a click on a crosspoint
closes that relay on the screen and a second click opens it again; System, Exit ends the program
with status 0.

Usage: test_real_window.py PATH-TO-kvm4410sfp
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

from panel_driver import (CIRCLE_PIXELS, MAIN_SIZE, MAIN_TOP_LEFT, ROW_1_GROUP_COLOUR, NonLivePanel,
                          crosspoint_square)
from xsession import SessionError, expect, run_checks

# Row 1 alone closed makes a group of its own, numbered after that row.
CLICKED_ROW, CLICKED_COLUMN = 1, 2
CLOSED_COLOUR = ROW_1_GROUP_COLOUR
# How far from a line's centre its band reaches, the erased margin included.
BAND_REACH = 8


def changed_pixels(before, after, rectangle):
    x0, y0, width, height = rectangle
    return [(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)
            if before.pixel(x, y) != after.pixel(x, y)]


def drive(session, arguments, checks):
    panel = NonLivePanel(session, arguments[0])
    panel.wait_for_box()
    expect("boxes shown", len(panel.boxes()), 1)
    expect("the main window before the panel opens", session.geometry(panel.main), (*MAIN_TOP_LEFT, *MAIN_SIZE))
    checks.append("message box over a centred main window")

    panel.dismiss_box()
    rectangle, before, (columns, rows) = panel.wait_for_matrix()
    expect("the main window's top left once it fits the panel", rectangle[:2], MAIN_TOP_LEFT)
    # An owned box hands the keyboard back to its owner, so the menu's mnemonics work at once.
    expect("the window with the keyboard focus once the box is gone",
           int(session.xdotool("getwindowfocus")), panel.main)
    checks.extend(["Return closed the box", "the panel refit the window in place", "the focus went back to it"])

    x, y = columns[CLICKED_COLUMN], rows[CLICKED_ROW]
    square = crosspoint_square(x, y)
    expect("closed-relay pixels at the crosspoint before the click", before.count(CLOSED_COLOUR, *square), 0)
    closed = panel.toggle(x, y, before)
    circle = closed.count(CLOSED_COLOUR, *square)
    if circle < CIRCLE_PIXELS:
        raise SessionError(f"crosspoint {CLICKED_ROW}{CLICKED_COLUMN} shows {circle} pixels of the closed relay's "
                           "colour after the click, wanted a filled circle")
    stray = [(px, py) for px, py in changed_pixels(before, closed, rectangle)
             if abs(px - x) > BAND_REACH and abs(py - y) > BAND_REACH]
    if stray:
        raise SessionError(f"the click changed {len(stray)} pixels away from row {CLICKED_ROW} and column "
                           f"{CLICKED_COLUMN}, first at {stray[0]}")
    checks.append(f"a click closed crosspoint {CLICKED_ROW}{CLICKED_COLUMN} alone")

    opened = panel.toggle(x, y, closed)
    # The second release brings only the incremental paint; it must leave the very picture of the
    # open matrix, nothing of the closed relay or its lines behind.
    left = changed_pixels(before, opened, rectangle)
    if left:
        raise SessionError(f"after the second click {len(left)} pixels differ from the panel as it came up, "
                           f"first at {left[0]}")
    checks.append("a second click restored the picture exactly")

    expect("the program's exit status after System, Exit", panel.exit_by_menu(), 0)
    checks.append("System, Exit ended it with status 0")


if __name__ == "__main__":
    run_checks("real window", 1, __doc__, drive)
