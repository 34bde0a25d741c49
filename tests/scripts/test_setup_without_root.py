#!/usr/bin/python3 -B
"""The set-up run by a user without root, with packages missing: it names the one command to run
as root, with sudo where sudo exists and with su -c where it does not (a bare Debian has no
sudo), and installs nothing.

Usage: test_setup_without_root.py SOURCE-FOLDER
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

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


def check(source, with_sudo):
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
    failed = False
    for with_sudo in (False, True):
        for failure in check(sys.argv[1], with_sudo):
            print(f"FAILED: {'with' if with_sudo else 'without'} sudo: {failure}")
            failed = True
    if failed:
        sys.exit(1)
    print("without root: su -c where there is no sudo, sudo where there is")


if __name__ == "__main__":
    main()
