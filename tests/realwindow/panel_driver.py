"""The program on a private X server, worked as a user works it: started as a non-live panel
where no VISA library is to be had (it says so in a box), or with any command and environment;
then keys, clicks on the switch matrix and the System menu. The real-window tests, the installed
package's test and the script that takes the README's picture of the panel all work it through
these classes.
"""

import os
import subprocess

from xsession import SCREEN_HEIGHT, SCREEN_WIDTH, SessionError, poll

MAIN_TITLE = "KV M4410A"
BOX_CAPTION = "KV M4410 SFP"
PROGRAM_CLASS = "kvm4410sfp"
MAIN_SIZE = (402, 404)
MAIN_TOP_LEFT = ((SCREEN_WIDTH - MAIN_SIZE[0]) // 2, (SCREEN_HEIGHT - MAIN_SIZE[1]) // 2)

# Generous for the sanitizer build on a loaded machine; every wait returns as soon as it can.
START_TIMEOUT = 60
STEP_TIMEOUT = 20

LIGHT_GREY = (192, 192, 192)
# The Active lamp of a live panel.
LIVE_LAMP = (0, 255, 0)
# Half the side of the square around a crosspoint's centre that holds its circle.
CIRCLE_REACH = 7
# Row 1 alone closed makes a group of its own, numbered after that row: cyan.
ROW_1_GROUP_COLOUR = (0, 255, 255)
# A filled circle on a crosspoint covers at least this many of its square's pixels.
CIRCLE_PIXELS = 40
# The colours of the groups of closed relays, and how many of them a circle puts into the corners
# of its square, where no line passes (a line's fill lies within a pixel of its centre).
GROUP_COLOURS = ((255, 255, 0), (0, 255, 255), (255, 0, 255), (0, 255, 0))
LINE_REACH = 1
CORNER_PIXELS = 8


def crosspoint_square(x, y):
    """(left, top, width, height) of the square that holds the circle of the crosspoint at x, y."""
    return x - CIRCLE_REACH, y - CIRCLE_REACH, 2 * CIRCLE_REACH + 1, 2 * CIRCLE_REACH + 1


def _line_centres(length_across, length_along, pixel_at, min_run):
    """Centres of the dotted black grid lines that run along one direction.

    A grid line is black dashes on the matrix's light grey; text has other backgrounds or short
    runs, so a run may bridge only light grey gaps of a dash's length.
    """
    hits = []
    for across in range(length_across):
        longest = 0
        start = last_black = None
        for along in range(length_along):
            colour = pixel_at(across, along)
            if max(colour) < 48:
                if last_black is None or along - last_black > 5:
                    start = along
                last_black = along
                longest = max(longest, last_black - start + 1)
            elif colour != LIGHT_GREY:
                last_black = None
        if longest >= min_run:
            hits.append(across)
    lines = []
    for across in hits:
        if lines and across == lines[-1][-1] + 1:
            lines[-1].append(across)
        else:
            lines.append([across])
    return [(line[0] + line[-1]) // 2 for line in lines]


def shows_row_1_closed(image, x, y):
    """Whether the crosspoint at x, y, on row 1 and alone closed there, shows a filled circle."""
    return image.count(ROW_1_GROUP_COLOUR, *crosspoint_square(x, y)) >= CIRCLE_PIXELS


def shown_relays(image, columns, rows):
    """The sixteen crosspoints as the picture shows them, "1" closed and "0" open, in the card's
    channel order 00, 01, ... 33, for the grid lines at `columns` and `rows`."""
    def closed(x, y):
        corners = sum(1 for dx in range(-CIRCLE_REACH, CIRCLE_REACH + 1)
                      for dy in range(-CIRCLE_REACH, CIRCLE_REACH + 1)
                      if abs(dx) > LINE_REACH and abs(dy) > LINE_REACH
                      and image.pixel(x + dx, y + dy) in GROUP_COLOURS)
        return corners >= CORNER_PIXELS
    return "".join("1" if closed(x, y) else "0" for y in rows for x in columns)


def live_lamp_pixels(image, window):
    """How many pixels of the window (x, y, width, height) show the live panel's lamp colour."""
    return image.count(LIVE_LAMP, *window)


def find_grid(image, window):
    """The screen positions of the four column lines and the four row lines of the switch matrix
    inside the window (x, y, width, height), or None while the matrix is not drawn with every
    relay open."""
    x0, y0, width, height = window
    columns = _line_centres(width, height, lambda x, y: image.pixel(x0 + x, y0 + y), height // 4)
    rows = _line_centres(height, width, lambda y, x: image.pixel(x0 + x, y0 + y), width // 4)
    if len(columns) != 4 or len(rows) != 4:
        return None
    return [x0 + x for x in columns], [y0 + y for y in rows]


def menu_items(program_path):
    """[(popup, item)] as the program's resource table writes them ("&" before a mnemonic), in the
    order its menus show them, "-" for a separator: printed by the build's sfp_menu_items beside
    the program."""
    lister = os.path.join(os.path.dirname(program_path), "sfp_menu_items")
    try:
        listing = subprocess.run([lister], capture_output=True, text=True, check=True,
                                 timeout=STEP_TIMEOUT).stdout
    except (OSError, subprocess.SubprocessError) as error:
        raise SessionError(f"the program's menus could not be listed by {lister}: {error}") from None
    return [tuple(line.split("\t", 1)) for line in listing.splitlines()]


def plain(text):
    return text.replace("&", "")


def mnemonic(text):
    """The key of a menu text's mnemonic."""
    if "&" not in text[:-1]:
        raise SessionError(f"the menu text {text!r} has no mnemonic")
    return text[text.index("&") + 1].lower()


class Menu:
    """The program's menus, reached by their texts."""

    def __init__(self, program_path):
        self.items = menu_items(program_path)

    def popup_key(self, popup):
        for written, _ in self.items:
            if plain(written) == popup:
                return mnemonic(written)
        raise SessionError(f"the program has no {popup} menu")

    def entries(self, popup):
        """The items of `popup` as written, separators left out (the keyboard passes them over)."""
        entries = [written for popup_written, written in self.items if plain(popup_written) == popup and written != "-"]
        if not entries:
            raise SessionError(f"the program has no {popup} menu")
        return entries

    def moves(self, popup, item):
        """The Down presses from the first item of `popup`, where the menu opens, to `item`."""
        texts = [plain(written) for written in self.entries(popup)]
        if item not in texts:
            raise SessionError(f"the {popup} menu has no item {item!r}: {texts}")
        return texts.index(item)


class Panel:
    """The program on a session, started with `command` in `environment`."""

    def __init__(self, session, command, environment):
        self.session = session
        self.program_path = command[0]
        self.program = session.start(command, environment)
        self.main = None

    def until(self, what, probe, timeout=STEP_TIMEOUT):
        """poll, but a program that ends meanwhile fails the wait at once."""
        def probe_while_running():
            if self.program.ended():
                raise SessionError(f"the program ended with status {self.program.process.returncode} "
                                   f"while waiting for {what}")
            return probe()
        return poll(what, probe_while_running, timeout)

    def title(self):
        return self.session.xdotool("getwindowname", str(self.main)).strip()

    def boxes(self):
        return self.session.visible_windows("--name", f"^{BOX_CAPTION}$")

    def wait_for_box(self):
        """Waits for the box that says the panel is not live; finds the main window behind it."""
        self.until("the box that says the panel is not live", self.boxes, START_TIMEOUT)
        mains = self.session.visible_windows("--name", f"^{MAIN_TITLE}$")
        if len(mains) != 1:
            raise SessionError(f"{len(mains)} windows {MAIN_TITLE!r} show behind the box, wanted one")
        self.main = mains[0]

    def wait_for_panel(self):
        """Waits for a start with no box: the main window, fitted to the panel."""
        def fitted():
            if self.boxes():
                raise SessionError("a message box shows at start-up:\n" + self.program.output())
            mains = self.session.visible_windows("--name", f"^{MAIN_TITLE}$")
            return len(mains) == 1 and self.session.geometry(mains[0])[2:] != MAIN_SIZE and mains[0]
        self.main = self.until("the main window to fit the panel", fitted, START_TIMEOUT)

    def dismiss_box(self):
        """Return, as a user who has just read the box; the panel then opens and the main window
        fits itself to it."""
        self.session.key("Return")
        self.until("the box to close", lambda: not self.boxes())
        self.until("the main window to fit the panel", lambda: self.session.geometry(self.main)[2:] != MAIN_SIZE)

    def wait_for_matrix(self):
        """(the main window's rectangle, the screen, (column xs, row ys)) once the switch matrix
        shows with every relay open."""
        def shown():
            rectangle = self.session.geometry(self.main)
            image = self.session.screenshot()
            grid = find_grid(image, rectangle)
            return grid and (rectangle, image, grid)
        return self.until("the switch matrix to show with every relay open", shown)

    def toggle(self, x, y, since):
        """Clicks the crosspoint at x, y; returns the screen once its square differs from since."""
        square = crosspoint_square(x, y)

        def changed():
            image = self.session.screenshot()
            return image.region(*square) != since.region(*square) and image
        self.session.click(x, y)
        return self.until(f"the crosspoint at {x}, {y} to change on the screen", changed)

    def open_popup(self, popup, key):
        """Alt and the popup's mnemonic `key` on the main window, with the keyboard given to it
        first: with no window manager a window that opened without a box over it has not got it."""
        self.session.xdotool("windowfocus", "--sync", str(self.main))
        self.session.key("alt+" + key)
        self.until(f"the {popup} menu to open", self._menu_windows)

    def _menu_windows(self):
        return [window for window in self.session.visible_windows("--class", PROGRAM_CLASS) if window != self.main]

    def reset_by_menu(self):
        """System, Reset through the mnemonics of their texts, "&System" and "&Reset"."""
        self.open_popup("System", "s")
        self.session.key("r")

    def choose_from_menu(self, popup, item):
        """The menu item by its texts, for one without a mnemonic of its own: the popup through
        its mnemonic, then Down from the first item to the item, as many times as the program's
        own menu table puts items before it (the build's menu, beside the build's program)."""
        menu = Menu(self.program_path)
        moves = menu.moves(popup, item)
        self.open_popup(popup, menu.popup_key(popup))
        for _ in range(moves):
            self.session.key("Down")
        self.session.key("Return")
        self.until(f"the {popup} menu to close", lambda: not self._menu_windows())

    def sync_by_menu(self):
        """System, Sync, which has no mnemonic of its own."""
        self.choose_from_menu("System", "Sync")

    def exit_by_menu(self):
        """System, Exit through the mnemonics of their texts, "&System" and "E&xit"; returns the
        program's exit status."""
        self.open_popup("System", "s")
        self.session.key("x")
        try:
            return self.program.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise SessionError(f"the program was still running {STEP_TIMEOUT} s after System, Exit") from None


class NonLivePanel(Panel):
    """The program on a session, with a VISA library path that leads nowhere."""

    def __init__(self, session, program_path):
        super().__init__(session, [program_path],
                         {"SFP_VISA_LIBRARY": os.path.join(session.directory.name, "no-visa", "libvisa.so")})
