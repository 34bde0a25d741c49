#!/usr/bin/python3 -B
"""Whole-process start-up, side by side in one run on a private X server: the panel on the bundled
simulated card against the yardstick, the program's own main window with its menu and nothing in
it. Each start is timed from just before exec to the moment the program reports its main
window's first paint on the screen (the sfp.framework log), and its peak memory is the kernel's
count of its largest resident set up to then. Starts alternate, after one warm-up start each.

Usage: startup.py PANEL EMPTY-WINDOW LIBRARY-FOLDER [ROUNDS]
Prints the medians, the peak memory and the panel's ratios to the yardstick; exits with 1 when the
memory ratio is above its bound (1.15). The time ratio has no bound: on a shared machine it moves
with the load, by more than the panel's own changes; the instruction count below does not.

Usage: startup.py --instructions PANEL EMPTY-WINDOW LIBRARY-FOLDER
Counts instead, once for each program on the offscreen platform and once on the private X server,
the instructions from exec to the first paint under callgrind (valgrind), which gives the same
count from one run to the next where times vary with the machine's load; prints the counts and
the panel's ratios to the yardstick, against the goal of 1.1; exits with 1 when a ratio is above
its platform's bound.
"""

import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realwindow"))

from xsession import MissingTools, SessionError, XSession, require_tools  # noqa: E402

MEMORY_BOUND = 1.15
INSTRUCTIONS_GOAL = 1.1
# What the panel reaches, with a little room: a ratio above it is a change that made start-up dearer.
INSTRUCTIONS_BOUND = {"offscreen": 1.22, "xcb": 1.29}
FIRST_PAINT = b"first paint shown"
START_TIMEOUT = 30
# Under callgrind a start takes some fifty times as long.
COUNTED_START_TIMEOUT = 300
# The function that logs the first paint: callgrind writes its counts just before it runs.
FIRST_PAINT_FUNCTION = "*FirstPaintLog*lambda*"


def start_once(command, environment, folder, timeout=START_TIMEOUT):
    """(seconds from exec to the first paint, peak resident set in KiB) of one start."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=environment, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    output = b""
    try:
        deadline = started + timeout
        while FIRST_PAINT not in output:
            remaining = deadline - time.perf_counter()
            if remaining <= 0 or not select.select([process.stderr], [], [], remaining)[0]:
                raise SessionError(f"{command[0]} reported no first paint within {timeout} s:\n"
                                   + output.decode(errors="replace"))
            chunk = os.read(process.stderr.fileno(), 65536)
            if not chunk:
                raise SessionError(f"{command[0]} ended before its first paint:\n" + output.decode(errors="replace"))
            output += chunk
        painted = time.perf_counter()
    finally:
        process.send_signal(signal.SIGKILL)
        _, _, usage = os.wait4(process.pid, 0)
        process.returncode = -signal.SIGKILL
        process.stderr.close()
    return painted - started, usage.ru_maxrss


def count_once(command, environment, folder):
    """The instructions that `command` runs from exec to its first paint, as callgrind counts them."""
    output = os.path.join(folder, "callgrind.out")
    counted = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={output}",
               f"--dump-before={FIRST_PAINT_FUNCTION}"] + command
    start_once(counted, environment, folder, COUNTED_START_TIMEOUT)
    # The first dump is the one made at the first paint.
    with open(output + ".1") as counts:
        for line in counts:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise SessionError(f"callgrind wrote no total for {command[0]}")


def program_environment(folder, libraries, platform, display=None):
    """The environment of one start: the simulated card's libraries, a state folder of its own, the
    first-paint log, and nothing of the caller's Qt, simvisa or panel settings."""
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("QT_", "SFP_", "SIMVISA_"))}
    environment.pop("DISPLAY", None)
    if display is not None:
        environment["DISPLAY"] = display
    environment.update(QT_QPA_PLATFORM=platform, QT_LOGGING_RULES="sfp.framework=true",
                       XDG_RUNTIME_DIR=folder, XDG_STATE_HOME=os.path.join(folder, "state"),
                       DBUS_SESSION_BUS_ADDRESS="disabled:",
                       SFP_VISA_LIBRARY=os.path.join(libraries, "libsimvisa.so"),
                       SFP_DRIVER_LIBRARY=os.path.join(libraries, "libkvm4410_32.so"))
    return environment


def count_instructions(panel, empty, libraries):
    if shutil.which("valgrind") is None:
        sys.exit("cannot run: valgrind is not installed")
    try:
        require_tools()
    except MissingTools as missing:
        sys.exit(f"cannot run: {missing}")
    programs = {"empty window": [empty], "panel": [panel]}
    print("start-up, instructions from exec to first paint:")
    above = False
    with XSession() as session, tempfile.TemporaryDirectory(prefix="sfp-startup-") as folder:
        for platform, display in (("offscreen", None), ("xcb", session.display)):
            environment = program_environment(folder, libraries, platform, display)
            try:
                counts = {name: count_once(command, environment, folder) for name, command in programs.items()}
            except SessionError as error:
                sys.exit(f"FAILED: {error}")
            ratio = counts["panel"] / counts["empty window"]
            above = above or ratio > INSTRUCTIONS_BOUND[platform]
            print(f"  {platform:<9} empty window {counts['empty window'] / 1e6:6.1f} M, "
                  f"panel {counts['panel'] / 1e6:6.1f} M: {ratio:.2f}x "
                  f"(bound {INSTRUCTIONS_BOUND[platform]}, goal {INSTRUCTIONS_GOAL})")
    if above:
        sys.exit("above a bound")


def describe(name, times, peaks):
    return (f"{name:<14} median {statistics.median(times) * 1000:7.1f} ms "
            f"(min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f}), "
            f"peak memory median {statistics.median(peaks) / 1024:6.1f} MiB (max {max(peaks) / 1024:.1f})")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--instructions":
        count_instructions(*(os.path.abspath(path) for path in sys.argv[2:5]))
        return
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    panel, empty, libraries = (os.path.abspath(path) for path in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 21
    try:
        require_tools()
    except MissingTools as missing:
        sys.exit(f"cannot run: {missing}")
    with XSession() as session, tempfile.TemporaryDirectory(prefix="sfp-startup-") as folder:
        environment = program_environment(folder, libraries, "xcb", session.display)
        programs = {"empty window": [empty], "panel": [panel]}
        results = {name: ([], []) for name in programs}
        try:
            for name, command in programs.items():
                start_once(command, environment, folder)
            for _ in range(rounds):
                for name, command in programs.items():
                    seconds, peak = start_once(command, environment, folder)
                    results[name][0].append(seconds)
                    results[name][1].append(peak)
        except SessionError as error:
            sys.exit(f"FAILED: {error}")
    print(f"start-up, exec to first paint, {rounds} starts each:")
    for name, (times, peaks) in results.items():
        print("  " + describe(name, times, peaks))
    time_ratio = statistics.median(results["panel"][0]) / statistics.median(results["empty window"][0])
    memory_ratio = statistics.median(results["panel"][1]) / statistics.median(results["empty window"][1])
    print(f"  panel / empty window (load average {os.getloadavg()[0]:.1f}): time {time_ratio:.2f}x, "
          f"peak memory {memory_ratio:.2f}x (bound {MEMORY_BOUND})")
    if memory_ratio > MEMORY_BOUND:
        sys.exit("above the memory bound")


if __name__ == "__main__":
    main()
