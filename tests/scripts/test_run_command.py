#!/usr/bin/python3 -B
"""The run command and its set-up on a new user's machine:
- without a display, the run command says what to do, in one line, before it installs or builds
  anything (an empty variable counts as unset, as Qt takes it);
- run by a user without root, with packages missing, the set-up names the one command to run as
  root, with sudo where sudo exists and with su -c where it does not (a bare Debian has no sudo),
  and installs nothing.

Usage: test_run_command.py SOURCE-FOLDER
"""

import os
import shlex
import shutil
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


# What setup.sh runs before it stops, taken from the machine; id and dpkg-query are the test's.
TOOLS = ("bash", "dirname", "grep")
STUBS = {
    "id": "#!/bin/sh\necho 1000\n",
    "dpkg-query": "#!/bin/sh\nexit 1\n",  # nothing is installed
    "sudo": "#!/bin/sh\necho sudo ran >&2\nexit 1\n",
}
PANEL_PACKAGES = "g++ cmake ninja-build pkg-config qt6-base-dev"


def run_setup(source, with_sudo):
    with tempfile.TemporaryDirectory(prefix="sfp-setup-") as scratch:
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(scratch, tool))
        for name, text in STUBS.items():
            if name == "sudo" and not with_sudo:
                continue
            path = os.path.join(scratch, name)
            with open(path, "w", encoding="utf-8") as stub:
                stub.write(text)
            os.chmod(path, 0o755)
        environment = dict(os.environ, PATH=scratch, BUILD_DIR=os.path.join(scratch, "build"))
        result = subprocess.run([os.path.join(scratch, "bash"), os.path.join(source, "scripts", "setup.sh"), "panel"],
                                env=environment, capture_output=True, text=True, timeout=30)
        made_build = os.path.exists(os.path.join(scratch, "build"))
    return result, made_build


def check_setup(source, with_sudo):
    result, made_build = run_setup(source, with_sudo)
    failures = []
    if result.returncode != 1:
        failures.append(f"exit status {result.returncode}, wanted 1")
    lines = result.stderr.splitlines()
    command = lines[-1].strip() if lines else ""
    if with_sudo:
        wanted = "sudo apt-get install -y --no-install-recommends "
        if not command.startswith(wanted):
            failures.append(f"the last line is not a sudo apt-get line: {command!r}")
    else:
        words = shlex.split(command)
        if words[:2] != ["su", "-c"] or len(words) != 3 or not words[2].startswith("apt-get install -y "):
            failures.append(f"the last line is not su -c 'apt-get install ...': {command!r}")
    if PANEL_PACKAGES not in command:
        failures.append(f"the line does not name the panel's packages: {command!r}")
    if "sudo ran" in result.stderr:
        failures.append("sudo was run")
    if made_build:
        failures.append("a build folder was made")
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = sys.argv[1]
    checks = {}
    for name, extra in CASES.items():
        def without_display(extra=extra):
            with tempfile.TemporaryDirectory(prefix="sfp-run-") as scratch:
                return run_without_display(source, extra, scratch)
        checks[f"run.sh, {name}"] = without_display
    for with_sudo in (False, True):
        checks[f"setup.sh without root, {'with' if with_sudo else 'without'} sudo"] = \
            lambda with_sudo=with_sudo: check_setup(source, with_sudo)
    failed = False
    for name, check in checks.items():
        for failure in check():
            print(f"FAILED: {name}: {failure}")
            failed = True
    if failed:
        sys.exit(1)
    print(f"{len(checks)} cases: the run command stopped at once with its one line, and the set-up named "
          "the command to run as root")


if __name__ == "__main__":
    main()
