#!/usr/bin/python3 -B
"""A click on the switch matrix through a real X server, side by side in one run: the panel on the
bundled simulated card against the yardstick, a plain Qt widget that draws the same picture and
makes the same driver call on the same in-process card with a state file of the same kind
(click_reference). Both are clicked by xdotool on a private Xvfb, a click every few
milliseconds, so that every click is handled and painted before the next; the figure is the
program's processor time (user and system, every thread, from the kernel's scheduler statistics)
per click, between a moment before the first click and the moment the card's state file shows
the last click's outcome and the program has gone idle.

Two ways of clicking, each started afresh on an open card, starts alternating between the two
programs:
  one crosspoint   row 1, column 2, pressed 5 pixels above and below its centre in turn, which
                   keeps two clicks from making a double-click;
  two crosspoints  row 1, column 2 and row 2, column 1 in turn.

Usage: click_times.py PANEL REFERENCE LIBRARY-FOLDER [CLICKS] [ROUNDS]
Prints each program's median processor time per click and the panel's ratio to the yardstick;
exits with 1 when a ratio is above its bound (1.5).

Usage: click_times.py --instructions PANEL REFERENCE LIBRARY-FOLDER [CLICKS]
Counts instead the instructions per click under callgrind (valgrind), once for each program and
way of clicking (20 clicks by default, slower ones): the same count from one run to the next,
where processor times move with the machine's load; the system calls' work in the kernel and the
X server's is not in it. Exits with 1 when a ratio is above the same bound.
"""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realwindow"))

from panel_driver import MAIN_TITLE, find_grid  # noqa: E402
from xsession import MissingTools, SessionError, XSession, poll, require_tools  # noqa: E402

BOUND = 1.5
START_TIMEOUT = 60
# Time between two clicks: a click takes well under a millisecond of processor time.
CLICK_GAP = 0.02
# Under callgrind a click takes some fifty times as long.
COUNTED_CLICK_GAP = 0.3
CLICKS_A_RUN = 40
# How far above and below a crosspoint's centre the one-crosspoint clicks go: further apart than
# a double-click's reach (5 pixels either way), within the crosspoint's (1.5 times its radius, 7.9,
# from a centre that lies up to a pixel from where the line shows it).
OFFSET = 5
# The yardstick's window, centred on the 1024 x 768 screen as click_reference puts it.
REFERENCE_WINDOW = ((1024 - 232) // 2, (768 - 184) // 2, 232, 184)


def processor_seconds(pid):
    """User and system time of every thread of the process, in seconds (nanosecond counts)."""
    total = 0
    folder = f"/proc/{pid}/task"
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "schedstat")) as stats:
                total += int(stats.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def settled_processor_seconds(pid):
    """The process's processor time once it has stopped using any: every event handled."""
    last = processor_seconds(pid)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = processor_seconds(pid)
        if now == last:
            return now
        last = now
    raise SessionError("the program did not go idle within 10 s")


def state_file(folder):
    path = os.path.join(folder, "kvm4410sfp", "relays.state")
    try:
        with open(path) as state:
            return state.read()
    except FileNotFoundError:
        return ""


def relays_text(closed):
    """The state file's text for the set of closed (row, column) crosspoints."""
    return "".join("".join("1" if (row, column) in closed else "0" for column in range(4)) + "\n"
                   for row in range(4))


def closed_after(targets, clicks):
    """The crosspoints that `clicks` clicks on `targets` in turn leave closed on an open card."""
    toggles = {}
    for index in range(clicks):
        row, column, _ = targets[index % len(targets)]
        toggles[(row, column)] = toggles.get((row, column), 0) + 1
    return {crosspoint for crosspoint, count in toggles.items() if count % 2 == 1}


def counted_instructions(pid, output):
    """The instructions that callgrind counted in process `pid` since its counts were zeroed."""
    subprocess.run(["callgrind_control", "--dump", str(pid)], check=True, capture_output=True, timeout=60)
    dumps = poll("callgrind's dump", lambda: glob.glob(output + ".*"), 60)
    with open(dumps[0]) as counts:
        for line in counts:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise SessionError("callgrind wrote no total")


def measure(session, command, window_of, libraries, targets, clicks, counted=False):
    """Processor seconds per click of one start of `command`, clicking `targets` in turn; with
    `counted`, the instructions per click under callgrind instead."""
    state = tempfile.mkdtemp(dir=session.directory.name)
    output = os.path.join(state, "callgrind.out")
    if counted:
        command = [shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={output}"] + command
    # No logging: a user's panel logs nothing.
    environment = {"XDG_STATE_HOME": state,
                   "SFP_VISA_LIBRARY": os.path.join(libraries, "libsimvisa.so"),
                   "SFP_DRIVER_LIBRARY": os.path.join(libraries, "libkvm4410_32.so")}
    program = session.start(command, environment)
    try:
        def drawn():
            if program.ended():
                raise SessionError(f"{command[0]} ended at start:\n{program.output()}")
            window = window_of(session)
            return window is not None and find_grid(session.screenshot(), window)
        columns, rows = poll(f"{command[0]} to draw the matrix with every relay open", drawn, START_TIMEOUT, 0.2)
        points = [(columns[column], rows[row] + offset) for row, column, offset in targets]
        expected = relays_text(closed_after(targets, clicks))
        session.xdotool("mousemove", str(points[0][0]), str(points[0][1]))
        before = settled_processor_seconds(program.process.pid)
        if counted:
            subprocess.run(["callgrind_control", "--zero", str(program.process.pid)], check=True,
                           capture_output=True, timeout=60)
        gap = COUNTED_CLICK_GAP if counted else CLICK_GAP
        # A few dozen clicks to an xdotool run, each of which must end within the session's limit.
        for first in range(0, clicks, CLICKS_A_RUN):
            chain = []
            for index in range(first, min(first + CLICKS_A_RUN, clicks)):
                x, y = points[index % len(points)]
                chain += ["mousemove", str(x), str(y), "click", "1", "sleep", str(gap)]
            session.xdotool(*chain)
        poll("the last click's relays in the state file", lambda: state_file(state) == expected, 60)
        after = settled_processor_seconds(program.process.pid)
        if counted:
            return counted_instructions(program.process.pid, output) / clicks
        return (after - before) / clicks
    finally:
        program.process.terminate()
        program.process.wait()


def panel_window(session):
    mains = session.visible_windows("--name", f"^{MAIN_TITLE}$")
    return session.geometry(mains[0]) if mains else None


def main():
    arguments = sys.argv[1:]
    counted = arguments[:1] == ["--instructions"]
    if counted:
        arguments = arguments[1:]
    if len(arguments) not in ((3, 4) if counted else (3, 4, 5)):
        sys.exit(__doc__)
    panel, reference, libraries = (os.path.abspath(path) for path in arguments[:3])
    clicks = int(arguments[3]) if len(arguments) > 3 else (20 if counted else 150)
    rounds = 1 if counted else int(arguments[4]) if len(arguments) > 4 else 3
    try:
        require_tools()
    except MissingTools as missing:
        sys.exit(f"cannot run: {missing}")
    if counted and shutil.which("valgrind") is None:
        sys.exit("cannot run: valgrind is not installed")
    ways = {"one crosspoint": [(1, 2, -OFFSET), (1, 2, OFFSET)],
            "two crosspoints": [(1, 2, 0), (2, 1, 0)]}
    programs = {"panel": ([panel], panel_window), "plain widget": ([reference], lambda session: REFERENCE_WINDOW)}
    results = {(way, name): [] for way in ways for name in programs}
    # So many clicks that the last leaves a relay closed: an open card would show no outcome.
    counts = {}
    for way, targets in ways.items():
        counts[way] = clicks
        while not closed_after(targets, counts[way]):
            counts[way] += 1
    try:
        with XSession() as session:
            for _ in range(rounds):
                for way, targets in ways.items():
                    for name, (command, window_of) in programs.items():
                        results[(way, name)].append(
                            measure(session, command, window_of, libraries, targets, counts[way], counted))
    except SessionError as error:
        sys.exit(f"FAILED: {error}")
    load = os.getloadavg()[0]
    figure = "instructions" if counted else "processor time"
    print(f"a click through the X server, {figure} per click, {clicks} clicks or one more x {rounds} "
          f"starts each (load average {load:.1f}):")
    above = False
    for way in ways:
        panel_figure = statistics.median(results[(way, "panel")])
        plain_figure = statistics.median(results[(way, "plain widget")])
        ratio = panel_figure / plain_figure
        above = above or ratio > BOUND
        shown = [f"{value / 1e3:.0f} k" if counted else f"{value * 1e3:.3f} ms" for value in (panel_figure, plain_figure)]
        print(f"  {way:<15} panel {shown[0]}, plain widget {shown[1]}: {ratio:.2f}x (bound {BOUND})")
    if above:
        sys.exit("above the bound")


if __name__ == "__main__":
    main()
