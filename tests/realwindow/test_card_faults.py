#!/usr/bin/python3 -B
"""The card's faults as a user meets them in the window: the panel on kvm4410-sim, reached through
simvisa's tcp: resource, on a private X server.
- The simulator paused during a click, then during a Reset: each reports "Time Out !" after the
  driver's time-out, leaves the picture as it was and the title says it may be out of date;
  resumed, the card carries the late command out, and the next click shows the relays the card
  reports over a connection of the test's own, with the title as before. A Sync then shows the
  same, and the next click works.
- The simulator killed: a click reports "API failure." and the panel stays; started again on the
  same port and state file, a Sync shows the relays the file kept and the next click works, with
  the same panel.
- The simulator not listening yet when the panel starts: the panel says it found no instrument and
  comes up non-live, without hanging.
- On a VISA library with only what VISA cannot do without (no viClear, viFlush or viStatusDesc)
  and a time-out of its own that cannot be set (libvisa_limited.so, 1 s here): the panel comes up
  live with no message; paused during a click, the simulator makes it report "Time Out !" after
  the library's time-out; resumed, a Sync shows the relay that the card took, though the late
  answer still came, and the next click works.

Usage: test_card_faults.py PATH-TO-kvm4410sfp PATH-TO-kvm4410-sim LIBRARY-FOLDER
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import os
import time

from card_simulator import ANSWER_TIMEOUT, CardSimulator, free_port
from panel_driver import (MAIN_TITLE, START_TIMEOUT, Panel, crosspoint_square, live_lamp_pixels, shown_relays,
                          shows_row_1_closed)
from xsession import SessionError, expect, run_checks

ROW, COLUMN = 1, 2
# Another crosspoint, on another row and column.
OTHER_ROW, OTHER_COLUMN = 2, 1
OUT_OF_DATE_TITLE = MAIN_TITLE + " - picture may be out of date"
DRIVER_TIME_OUT = 2.0
# libvisa_limited.so's own time-out, which the panel's 2000 ms does not change.
LIMITED_VISA_TIME_OUT = 1.0
LOG_RULES = "sfp.messagebox=true;sfp.instrument=true"
TIME_OUT = "sfp.messagebox: Time Out !"
API_FAILURE = "sfp.messagebox: API failure."
NOT_FOUND = "sfp.messagebox: Did not find instrument.  Creating non live panel."


def rack(folder, port):
    """A rack description with the card behind kvm4410-sim's port, as the panel looks for it."""
    path = os.path.join(folder, f"rack-{port}.yaml")
    with open(path, "w") as description:
        description.write(f"""resources:
  VXI0::112::INSTR:
    tcp: 127.0.0.1:{port}
    attributes:
      VI_ATTR_INTF_TYPE: 2
      VI_ATTR_SLOT: 3
      VI_ATTR_VXI_LA: 112
      VI_ATTR_MANF_ID: 0xFC1
      VI_ATTR_MODEL_CODE: 0xFF2
""")
    return path


class FaultPanel(Panel):
    """The panel on a rack description, with the log that tells what it reported."""

    def __init__(self, session, program, libraries, description, visa="libsimvisa.so"):
        super().__init__(session, [program], {
            "SFP_VISA_LIBRARY": os.path.join(libraries, visa),
            "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so"),
            "SIMVISA_CONFIG": description, "QT_LOGGING_RULES": LOG_RULES,
            "LIMITED_VISA_TIMEOUT_MS": str(int(LIMITED_VISA_TIME_OUT * 1000))})
        self.seen = 0

    def new_output(self):
        """What the program logged since the last call."""
        output = self.program.output()
        fresh, self.seen = output[self.seen:], len(output)
        return fresh

    def click_reporting(self, x, y, message):
        """Clicks; waits for the box, checks that it says `message`, and closes it. Returns the
        seconds from the click to the box."""
        return self.reporting(lambda: self.session.click(x, y), message)

    def reporting(self, act, message):
        """Acts; waits for the box, checks that it says `message`, and closes it. Returns the
        seconds from the act to the box."""
        self.new_output()
        started = time.monotonic()
        act()
        self.until("a message box", self.boxes, START_TIMEOUT)
        took = time.monotonic() - started
        logged = self.new_output()
        if message not in logged:
            raise SessionError(f"the box after the click does not say {message!r}; the log says:\n{logged}")
        self.session.key("Return")
        self.until("the box to close", lambda: not self.boxes())
        return took

    def click_working(self, x, y, since):
        """A click that the card takes: the crosspoint changes on the screen and no box shows."""
        self.new_output()
        screen = self.toggle(x, y, since)
        if self.boxes():
            raise SessionError("a message box shows after a click the card should have taken:\n" + self.new_output())
        return screen

    def picture(self):
        """The sixteen crosspoints as the screen shows them, in channel order."""
        return shown_relays(self.session.screenshot(), *self.grid)

    def click_showing_card(self, x, y, simulator):
        """A click that the card takes, after which the whole picture is the card's: the relays
        it reports to the test on a connection of its own. Returns the screen."""
        before = self.picture()
        if before == simulator.relays():
            raise SessionError(f"the picture {before} is the card's already before the click")
        self.new_output()
        self.session.click(x, y)

        def matching():
            image = self.session.screenshot()
            return shown_relays(image, *self.grid) == simulator.relays() and image
        screen = self.until("the picture to show the card's relays after the click", matching)
        if self.boxes():
            raise SessionError("a message box shows after a click the card should have taken:\n" + self.new_output())
        expect("the title once the picture is the card's", self.title(), MAIN_TITLE)
        return screen

    def shows(self, x, y, relay, opened):
        """Waits until the crosspoint shows `relay` ('1' closed, '0' open as in `opened`)."""
        square = crosspoint_square(x, y)

        def matching():
            image = self.session.screenshot()
            if relay == "1":
                return shows_row_1_closed(image, x, y) and image
            return image.region(*square) == opened.region(*square) and image
        return self.until(f"crosspoint {ROW}{COLUMN} to show the card's {relay!r}", matching)


def expect_taken(what, read, wanted):
    """Waits, within ANSWER_TIMEOUT, for the card's word `read()` to be `wanted`: resumed, the
    simulator serves the panel's connection, whose late command waited in its socket, and the
    test's own on threads of their own, so the test's question may be answered first."""
    deadline = time.monotonic() + ANSWER_TIMEOUT
    while (got := read()) != wanted and time.monotonic() < deadline:
        time.sleep(0.05)
    expect(what, got, wanted)


def live_panel(session, program, libraries, simulator, visa="libsimvisa.so"):
    """The panel on a running simulator once it shows the matrix live, with no message box: the
    panel, that first picture of the screen and where the crosspoint the tests click is."""
    panel = FaultPanel(session, program, libraries, rack(session.directory.name, simulator.port), visa)
    panel.wait_for_panel()
    rectangle, screen, (columns, rows) = panel.wait_for_matrix()
    if live_lamp_pixels(screen, rectangle) == 0:
        raise SessionError("the panel on kvm4410-sim is not live:\n" + panel.program.output())
    if panel.boxes():
        raise SessionError("a message box shows as the panel comes up:\n" + panel.new_output())
    panel.grid = columns, rows
    return panel, screen, (columns[COLUMN], rows[ROW])


def paused_and_killed(session, program, simulator_program, libraries, checks):
    simulator = CardSimulator(simulator_program, session)
    try:
        simulator.start()
        panel, opened, (x, y) = live_panel(session, program, libraries, simulator)

        simulator.pause()
        took = panel.click_reporting(x, y, TIME_OUT)
        if took < DRIVER_TIME_OUT:
            raise SessionError(f"Time Out ! came {took:.2f} s after the click, before the driver's time-out")
        panel.shows(x, y, "0", opened)
        expect("the title after the click that timed out", panel.title(), OUT_OF_DATE_TITLE)
        checks.append(f"paused during a click: Time Out ! after {took:.1f} s, the crosspoint as it was, "
                      "the picture marked out of date")
        simulator.resume()
        expect_taken("the relay once the card took the late click", lambda: simulator.relay(ROW, COLUMN), "1")
        columns, rows = panel.grid
        panel.click_showing_card(columns[OTHER_COLUMN], rows[OTHER_ROW], simulator)
        checks.append("resumed: the next click showed the card's relays")

        simulator.pause()
        shown = panel.picture()
        took = panel.reporting(panel.reset_by_menu, TIME_OUT)
        if took < DRIVER_TIME_OUT:
            raise SessionError(f"Time Out ! came {took:.2f} s after the Reset, before the driver's time-out")
        expect("the picture after the Reset that timed out", panel.picture(), shown)
        expect("the title after the Reset that timed out", panel.title(), OUT_OF_DATE_TITLE)
        checks.append(f"paused during a Reset: Time Out ! after {took:.1f} s, the picture as it was and marked")
        simulator.resume()
        expect_taken("the relays once the card took the late Reset", simulator.relays, "0" * 16)
        # Drawn closed, so the click opens it: the picture is then all open, as the card is.
        panel.click_showing_card(x, y, simulator)
        checks.append("resumed: the next click showed the card's relays")

        truth = simulator.relay(ROW, COLUMN)
        panel.sync_by_menu()
        screen = panel.shows(x, y, truth, opened)
        checks.append(f"Sync showed the card's {truth!r}")
        screen = panel.click_working(x, y, screen)
        expect("the card's relay after the next click", simulator.relay(ROW, COLUMN), "0" if truth == "1" else "1")
        checks.append("the next click worked")
        if simulator.relay(ROW, COLUMN) == "0":
            screen = panel.click_working(x, y, screen)
        kept = simulator.relay(ROW, COLUMN)
        expect("the relay the state file is to keep", kept, "1")

        simulator.kill()
        panel.click_reporting(x, y, API_FAILURE)
        expect("the title after the click on the lost connection", panel.title(), OUT_OF_DATE_TITLE)
        checks.append("killed: API failure., the picture marked out of date")

        simulator.start()
        expect("the relay that the restarted simulator read from its state file", simulator.relay(ROW, COLUMN), kept)
        panel.sync_by_menu()
        screen = panel.shows(x, y, kept, opened)
        expect("the title after the Sync", panel.title(), MAIN_TITLE)
        checks.append("restarted: Sync showed the relay the file kept")
        panel.click_working(x, y, screen)
        expect("the card's relay after a click on the restarted simulator", simulator.relay(ROW, COLUMN), "0")
        checks.append("the next click worked without restarting the panel")
        expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    finally:
        simulator.stop()


def not_listening(session, program, libraries, checks):
    panel = FaultPanel(session, program, libraries, rack(session.directory.name, free_port()))
    panel.wait_for_box()
    logged = panel.new_output()
    if NOT_FOUND not in logged:
        raise SessionError(f"the box at start-up does not say {NOT_FOUND!r}; the log says:\n{logged}")
    panel.dismiss_box()
    rectangle, image, _ = panel.wait_for_matrix()
    expect("green pixels of the Active lamp", live_lamp_pixels(image, rectangle), 0)
    expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    checks.append("not listening yet: no instrument found, a non-live panel")


def on_a_limited_visa(session, program, simulator_program, libraries, checks):
    simulator = CardSimulator(simulator_program, session)
    try:
        simulator.start()
        panel, opened, (x, y) = live_panel(session, program, libraries, simulator, "libvisa_limited.so")
        checks.append("on a VISA library without viClear whose time-out cannot be set: live, no message")

        simulator.pause()
        took = panel.click_reporting(x, y, TIME_OUT)
        if took < LIMITED_VISA_TIME_OUT:
            raise SessionError(f"Time Out ! came {took:.2f} s after the click, before the library's time-out")
        simulator.resume()
        expect_taken("the relay once the card took the late click", lambda: simulator.relay(ROW, COLUMN), "1")
        checks.append(f"paused during a click: Time Out ! after {took:.1f} s")

        panel.sync_by_menu()
        screen = panel.shows(x, y, "1", opened)
        panel.until("the title once Sync showed the card's relays", lambda: panel.title() == MAIN_TITLE)
        if panel.boxes():
            raise SessionError("a message box shows after the Sync:\n" + panel.new_output())
        checks.append("resumed: Sync showed the relay the card took")
        panel.click_working(x, y, screen)
        expect("the card's relay after the next click", simulator.relay(ROW, COLUMN), "0")
        checks.append("the next click worked")
        expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    finally:
        simulator.stop()


def drive(session, arguments, checks):
    program, simulator_program, libraries = (os.path.abspath(path) for path in arguments)
    paused_and_killed(session, program, simulator_program, libraries, checks)
    not_listening(session, program, libraries, checks)
    on_a_limited_visa(session, program, simulator_program, libraries, checks)


if __name__ == "__main__":
    run_checks("card faults", 3, __doc__, drive)
