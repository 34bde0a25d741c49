#!/usr/bin/env python3
"""Says how many tests of a CTest run ran, from its JUnit file (ctest --output-junit), and fails
when any did not run: a test skipped (its skip code), disabled or not found fails the check,
each with its reason, the end of its output.

    ctest-summary.py RESULTS.xml...
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

REASON_LINES = 5


def summary(path):
    """The line that says what ran, and one line per test that did not run."""
    cases = ElementTree.parse(path).getroot().iter("testcase")
    ran, failed, not_run = 0, 0, []
    for case in cases:
        status = case.get("status")
        if status in ("run", "fail"):
            ran += 1
            failed += status == "fail"
            continue
        output = (case.findtext("system-out") or "").strip().splitlines()[-REASON_LINES:]
        skipped = case.find("skipped")
        why = skipped.get("message", "") if skipped is not None else status
        not_run.append(f"  {case.get('name')} did not run ({why}): " + (" | ".join(output) or "no output"))
    where = os.path.dirname(os.path.abspath(path))
    failures = f", {failed} of them failed" if failed else ""
    if not_run:
        return f"{where}: {ran} tests ran{failures}, {len(not_run)} did not:", not_run
    return f"{where}: {ran} tests ran{failures}, none skipped", []


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    status = 0
    for path in sys.argv[1:]:
        line, not_run = summary(path)
        print(line, file=sys.stderr if not_run else sys.stdout)
        for entry in not_run:
            print(entry, file=sys.stderr)
        status |= bool(not_run)
    return status


if __name__ == "__main__":
    sys.exit(main())
