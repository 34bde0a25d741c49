#!/usr/bin/env python3
"""Says how many tests of a build's CTest runs ran, from their JUnit files (ctest --output-junit),
and fails when any did not run: a test skipped (its skip code), disabled or not found fails the
check, each with its reason, the end of its output. Files in one folder are one build's.

    ctest-summary.py RESULTS.xml...
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

REASON_LINES = 5


def summary(paths):
    """The line that says what ran in one build's runs, and one line per test that did not run."""
    ran, failed, not_run = set(), set(), []
    for path in paths:
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            status = case.get("status")
            # A fixture's set-up runs again with each run that needs it: one test all the same.
            if status in ("run", "fail"):
                ran.add(case.get("name"))
                if status == "fail":
                    failed.add(case.get("name"))
                continue
            output = (case.findtext("system-out") or "").strip().splitlines()[-REASON_LINES:]
            skipped = case.find("skipped")
            why = skipped.get("message", "") if skipped is not None else status
            not_run.append(f"  {case.get('name')} did not run ({why}): " + (" | ".join(output) or "no output"))
    failures = f", {len(failed)} of them failed" if failed else ""
    if not_run:
        return f"{len(ran)} tests ran{failures}, {len(not_run)} did not:", not_run
    return f"{len(ran)} tests ran{failures}, none skipped", []


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    builds = {}
    for path in sys.argv[1:]:
        builds.setdefault(os.path.dirname(os.path.abspath(path)), []).append(path)
    status = 0
    for build, paths in builds.items():
        line, not_run = summary(paths)
        print(f"{build}: {line}", file=sys.stderr if not_run else sys.stdout)
        for entry in not_run:
            print(entry, file=sys.stderr)
        status |= bool(not_run)
    return status


if __name__ == "__main__":
    sys.exit(main())
