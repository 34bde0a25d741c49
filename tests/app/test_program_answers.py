#!/usr/bin/python3 -B
"""The panel's program without a display: "--help" and "--version" answer and exit 0 without
starting anything; every other command line starts the panel, which then says in one line that it
needs a display and exits 1.

Usage: test_program_answers.py KVM4410SFP VERSION
"""

import os
import subprocess
import sys

DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
OPTIONS = ("-l FILE", "-a RESOURCE", "-n", "-r", "--help", "--version")
ADVICE = ("DISPLAY", "xvfb-run", "QT_QPA_PLATFORM=offscreen")


def unused_display():
    """A display number without a server: no socket of that number, nothing on its TCP port of
    the loopback interface that an X client falls back to."""
    for number in range(1917, 1999):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    sys.exit("no free display number")


def run(program, arguments, extra=None):
    environment = {name: value for name, value in os.environ.items() if name not in DISPLAY_VARIABLES}
    environment.update(extra or {})
    return subprocess.run([program, *arguments], env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def check_answer(program, version, arguments):
    result = run(program, arguments)
    failures = []
    if result.returncode != 0:
        failures.append(f"exit status {result.returncode}, wanted 0; stderr {result.stderr!r}")
    if result.stderr:
        failures.append(f"standard error {result.stderr!r}")
    if not result.stdout.endswith(f"kvm4410sfp {version}\n"):
        failures.append(f"no version line at the end: {result.stdout!r}")
    if "--help" in arguments:
        failures += [f"the help does not name {option}" for option in OPTIONS if option not in result.stdout]
    elif result.stdout != f"kvm4410sfp {version}\n":
        failures.append(f"more than the version: {result.stdout!r}")
    return failures


def check_needs_display(program, arguments, extra):
    result = run(program, arguments, extra)
    failures = []
    if result.returncode != 1:
        failures.append(f"exit status {result.returncode}, wanted 1; stderr {result.stderr!r}")
    lines = result.stderr.splitlines()
    if len(lines) != 1:
        failures.append(f"{len(lines)} lines on standard error, wanted one: {result.stderr!r}")
    failures += [f"the line does not say {advice!r}" for advice in ADVICE if advice not in result.stderr]
    if result.stdout:
        failures.append(f"standard output {result.stdout!r}")
    return failures


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, version = sys.argv[1:]
    cases = {
        "--help": lambda: check_answer(program, version, ["--help"]),
        "--version": lambda: check_answer(program, version, ["--version"]),
        "-r --version": lambda: check_answer(program, version, ["-r", "--version"]),
        "-n --help -l x": lambda: check_answer(program, version, ["-n", "--help", "-l", "x"]),
        # The value of -l is a file name, whatever it looks like: the panel starts.
        "-l --help": lambda: check_needs_display(program, ["-l", "--help"], {}),
        "-help": lambda: check_needs_display(program, ["-help"], {}),
        "no arguments": lambda: check_needs_display(program, [], {}),
        "empty DISPLAY": lambda: check_needs_display(program, [], {"DISPLAY": ""}),
        "a display without a server": lambda: check_needs_display(program, [], {"DISPLAY": unused_display()}),
    }
    failed = False
    for name, check in cases.items():
        for failure in check():
            print(f"FAILED: {name}: {failure}")
            failed = True
    if failed:
        sys.exit(1)
    print(f"{len(cases)} command lines answered as they should")


if __name__ == "__main__":
    main()
