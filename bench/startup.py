#!/usr/bin/python3 -B
"""Whole-process start-up, side by side in one run on a private X server: the panel on the bundled
simulated card against the yardstick, the program's own main window with its menu and nothing in
it. Each start is timed from just before exec to the moment the program reports its main
window's first paint on the screen (the sfp.framework log), and its peak memory is the kernel's
count of its largest resident set up to then. Starts alternate, after one warm-up start each.

Usage: startup.py PANEL EMPTY-WINDOW LIBRARY-FOLDER [ROUNDS]
Prints the medians, the peak memory and the panel's ratios to the yardstick; exits with 1 when a
ratio is above its bound (time 1.2, memory 1.15).
"""

import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realwindow"))

from xsession import MissingTools, SessionError, XSession, require_tools  # noqa: E402

TIME_BOUND = 1.2
MEMORY_BOUND = 1.15
FIRST_PAINT = b"first paint shown"
START_TIMEOUT = 30


def start_once(command, environment, folder):
    """(seconds from exec to the first paint, peak resident set in KiB) of one start."""
    started = time.perf_counter()
    process = subprocess.Popen(command, env=environment, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    output = b""
    try:
        deadline = started + START_TIMEOUT
        while FIRST_PAINT not in output:
            remaining = deadline - time.perf_counter()
            if remaining <= 0 or not select.select([process.stderr], [], [], remaining)[0]:
                raise SessionError(f"{command[0]} reported no first paint within {START_TIMEOUT} s:\n"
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


def describe(name, times, peaks):
    return (f"{name:<14} median {statistics.median(times) * 1000:7.1f} ms "
            f"(min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f}), "
            f"peak memory median {statistics.median(peaks) / 1024:6.1f} MiB (max {max(peaks) / 1024:.1f})")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    panel, empty, libraries = (os.path.abspath(path) for path in sys.argv[1:4])
    rounds = int(sys.argv[4]) if len(sys.argv) == 5 else 21
    try:
        require_tools()
    except MissingTools as missing:
        sys.exit(f"cannot run: {missing}")
    with XSession() as session, tempfile.TemporaryDirectory(prefix="sfp-startup-") as folder:
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith(("QT_", "SFP_", "SIMVISA_"))}
        environment.update(DISPLAY=session.display, QT_QPA_PLATFORM="xcb", QT_LOGGING_RULES="sfp.framework=true",
                           XDG_RUNTIME_DIR=folder, XDG_STATE_HOME=os.path.join(folder, "state"),
                           DBUS_SESSION_BUS_ADDRESS="disabled:",
                           SFP_VISA_LIBRARY=os.path.join(libraries, "libsimvisa.so"),
                           SFP_DRIVER_LIBRARY=os.path.join(libraries, "libkvm4410_32.so"))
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
    print(f"  panel / empty window: time {time_ratio:.2f}x (bound {TIME_BOUND}), "
          f"peak memory {memory_ratio:.2f}x (bound {MEMORY_BOUND})")
    if time_ratio > TIME_BOUND or memory_ratio > MEMORY_BOUND:
        sys.exit("above a bound")


if __name__ == "__main__":
    main()
