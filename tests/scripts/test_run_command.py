#!/usr/bin/python3 -B
"""The run command on a machine without a display: it says what to do, in one line, before it
installs or builds anything (an empty variable counts as unset, as Qt takes it).

Usage: test_run_command.py SOURCE-FOLDER
"""

import os
import signal
import subprocess
import sys
import tempfile

# Far more than the check takes, far less than a build.
STOP_WITHIN = 20
DISPLAY_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")
CASES = {
    "no display variable at all": {},
    "DISPLAY empty": {"DISPLAY": ""},
    "WAYLAND_DISPLAY empty": {"WAYLAND_DISPLAY": ""},
    "all three empty": {name: "" for name in DISPLAY_VARIABLES},
}


def run_without_display(source, extra, scratch):
    environment = {name: value for name, value in os.environ.items() if name not in DISPLAY_VARIABLES}
    build = os.path.join(scratch, "build")
    environment.update(extra, BUILD_DIR=build)
    # A session of its own, so that whatever the command started goes with it when it overruns.
    command = subprocess.Popen(["bash", os.path.join(source, "scripts", "run.sh")], env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    try:
        stdout, stderr = command.communicate(timeout=STOP_WITHIN)
    except subprocess.TimeoutExpired:
        os.killpg(command.pid, signal.SIGKILL)
        command.communicate()
        return [f"still running after {STOP_WITHIN} s"]
    failures = []
    if command.returncode != 1:
        failures.append(f"exit status {command.returncode}, wanted 1")
    lines = stderr.splitlines()
    if len(lines) != 1:
        failures.append(f"{len(lines)} lines on standard error, wanted one: {stderr!r}")
    for advice in ("xvfb-run bash scripts/run.sh", "QT_QPA_PLATFORM=offscreen"):
        if advice not in stderr:
            failures.append(f"the message does not say {advice!r}")
    if stdout:
        failures.append(f"standard output: {stdout[:200]!r}")
    if os.path.exists(build):
        failures.append("the build folder was made: something slow started")
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failed = False
    for name, extra in CASES.items():
        with tempfile.TemporaryDirectory(prefix="sfp-run-") as scratch:
            failures = run_without_display(sys.argv[1], extra, scratch)
        for failure in failures:
            print(f"FAILED: {name}: {failure}")
        failed = failed or bool(failures)
    if failed:
        sys.exit(1)
    print(f"{len(CASES)} cases: the run command stopped at once with its one line")


if __name__ == "__main__":
    main()
