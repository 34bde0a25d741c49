#!/usr/bin/python3 -B
"""Debian's lintian on the packages: any error fails, and so does any tag that says a program or a
library lacks the hardening that Debian's builds give (hardening-*), or that a menu entry has no
keywords for a desktop's search; what else it says, information included, is shown. A build
that is not hardened by design (the sanitizers', an unoptimized one) says "unhardened", and only
the hardening tags are let pass.

Usage: lintian_check.py PACKAGE-FOLDER VERSION [unhardened]
Exits with 77 (skipped) when lintian is not installed.
"""

import shutil
import subprocess
import sys

from package_file import package_files

HARDENING_TAGS = ("hardening-",)
REFUSED_TAGS = ("desktop-entry-lacks-keywords-entry",)


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["unhardened"]):
        sys.exit(__doc__)
    refused_tags = REFUSED_TAGS + (() if sys.argv[3:] else HARDENING_TAGS)
    if shutil.which("lintian") is None:
        print("skipped: lintian not installed (bash scripts/setup.sh installs it)")
        sys.exit(77)
    packages = package_files(*sys.argv[1:3])
    result = subprocess.run(["lintian", "--fail-on", "error", "--display-info", "--show-overrides", *packages],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        sys.exit(f"FAILED: lintian exited with {result.returncode} on {' '.join(packages)}")
    # Lines are "X: PACKAGE: TAG [WHERE]"; overridden ones ("O:") were meant.
    refused = [line for line in result.stdout.splitlines()
               if not line.startswith("O:") and len(line.split()) > 2 and line.split()[2].startswith(refused_tags)]
    if refused:
        sys.exit("FAILED: lintian tags that the package must not have:\n" + "\n".join(refused))
    print(f"lintian: no error in {' '.join(packages)}")


if __name__ == "__main__":
    main()
