#!/usr/bin/python3 -B
"""Takes the README's picture of the panel: the main window alone, as the run command shows it,
live on the bundled simulated card (the build's simvisa and driver) on a private X server, with
two groups of closed relays to show what a group looks like.

Usage: panel_screenshot.py PATH-TO-kvm4410sfp LIBRARY-FOLDER OUTPUT.png
"""

import os
import sys

from panel_driver import Panel, live_lamp_pixels
from xsession import MissingTools, SessionError, XSession, require_tools

# Rows 0 and 2 joined through column 1 (yellow), rows 1 and 3 through column 3 (cyan).
CLOSED = [(0, 1), (2, 1), (1, 3), (3, 3)]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program_path, output = sys.argv[1], sys.argv[3]
    libraries = os.path.abspath(sys.argv[2])
    try:
        require_tools()
        with XSession() as session:
            # The session's own state folder: the simulated card starts with every relay open.
            panel = Panel(session, [program_path], {"SFP_VISA_LIBRARY": os.path.join(libraries, "libsimvisa.so"),
                                                    "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so")})
            panel.wait_for_panel()
            rectangle, screen, (columns, rows) = panel.wait_for_matrix()
            if live_lamp_pixels(screen, rectangle) == 0:
                raise SessionError("the panel is not live: its Active lamp is not green")
            for row, column in CLOSED:
                screen = panel.toggle(columns[column], rows[row], screen)
            session.save_window(panel.main, output)
            status = panel.exit_by_menu()
            if status != 0:
                raise SessionError(f"the program ended with status {status}:\n{panel.program.output()}")
    except (MissingTools, SessionError) as error:
        sys.exit(f"no picture taken: {error}")
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
