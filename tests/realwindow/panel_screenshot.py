#!/usr/bin/python3 -B
"""Takes the README's picture of the panel: the main window alone, as a non-live panel on a
private X server, with two groups of closed relays to show what a group looks like.

Usage: panel_screenshot.py PATH-TO-kvm4410sfp OUTPUT.png
"""

import sys

from panel_driver import NonLivePanel
from xsession import MissingTools, SessionError, XSession, require_tools

# Rows 0 and 2 joined through column 1 (yellow), rows 1 and 3 through column 3 (cyan).
CLOSED = [(0, 1), (2, 1), (1, 3), (3, 3)]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program_path, output = sys.argv[1:]
    try:
        require_tools()
        with XSession() as session:
            panel = NonLivePanel(session, program_path)
            panel.wait_for_box()
            panel.dismiss_box()
            _, screen, (columns, rows) = panel.wait_for_matrix()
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
