#!/usr/bin/python3 -B
"""pyvisa's own instrument-assisted tests (Debian's python3-pyvisa:
pyvisa.testsuite.keysight_assisted_tests) on libsimvisa.so alone, with the two loop-back
instruments that simvisa/examples/pyvisa-testsuite.yaml describes, as simvisa/README.md tells a
reader to run them. The tests whose expectation is one vendor's own are those that the README's
section "pyvisa's own tests" lists, each with its reason: they are left out, and every other test
must pass. pyvisa's own skip and xfail markers are the suite's verdicts.

Usage: test_pyvisa_testsuite.py PATH-TO-libsimvisa.so SOURCE-FOLDER
"""

import os
import re
import subprocess
import sys

SUITE = "pyvisa.testsuite.keysight_assisted_tests"
EXAMPLE = "simvisa/examples/pyvisa-testsuite.yaml"


def vendor_expectations(readme):
    """The test ids in the first column of the README section's table."""
    found = re.search(r"^## pyvisa's own tests\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
    if not found:
        sys.exit("simvisa/README.md has no section \"pyvisa's own tests\"")
    ids = re.findall(r"^\| `([^`]+::[^`]+)` \|", found.group(1), re.M)
    if not ids:
        sys.exit("simvisa/README.md's section \"pyvisa's own tests\" lists no test")
    return ids


def main():
    library, source = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "simvisa/README.md"), encoding="utf-8") as readme:
        left_out = vendor_expectations(readme.read())
    environment = dict(os.environ, PYVISA_KEYSIGHT_VIRTUAL_INSTR="1", PYVISA_LIBRARY=library,
                       SIMVISA_CONFIG=os.path.join(source, EXAMPLE))
    command = [sys.executable, "-B", "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rfE", "--pyargs", SUITE]
    for test in left_out:
        command += ["--deselect", test]
    print("running:", " ".join(command), flush=True)
    result = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        sys.exit(f"pyvisa's suite on simvisa failed (pytest's status {result.returncode})")


if __name__ == "__main__":
    main()
