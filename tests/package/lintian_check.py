#!/usr/bin/python3 -B
"""Debian's lintian on the package: any error fails; what else it says is shown.

Usage: lintian_check.py PACKAGE-FOLDER VERSION
Exits with 77 (skipped) when lintian is not installed.
"""

import shutil
import subprocess
import sys

from package_file import package_file


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if shutil.which("lintian") is None:
        print("skipped: lintian not installed (bash scripts/setup.sh installs it)")
        sys.exit(77)
    package = package_file(*sys.argv[1:])
    result = subprocess.run(["lintian", "--fail-on", "error", "--show-overrides", package],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        sys.exit(f"FAILED: lintian exited with {result.returncode} on {package}")
    print(f"lintian: no error in {package}")


if __name__ == "__main__":
    main()
