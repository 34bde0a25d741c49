#!/usr/bin/python3 -B
"""The "From pyvisa" section of each README, run as a reader would run it: the script as written
(the build's library in place of the installed path), and without a path, with the library named
by PYVISA_LIBRARY or by the ~/.pyvisarc that the section shows. Each run must print the relay's
state read back, 1, and leave that relay closed in the card's state file.

Usage: test_pyvisa_docs.py PATH-TO-libsimvisa.so SOURCE-FOLDER
"""

import os
import re
import subprocess
import sys
import tempfile

INSTALLED_LIBRARY = "/usr/lib/kvm4410sfp/libsimvisa.so"
DOCUMENTS = ("README.md", "simvisa/README.md")
# The relay that the script closes: row 1, column 2.
ROW, COLUMN = 1, 2


class DocError(Exception):
    pass


def section(text, document):
    found = re.search(r"^## From pyvisa\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not found:
        raise DocError(f"{document} has no section \"From pyvisa\"")
    return found.group(1)


def block(text, language, document):
    found = re.findall(rf"^```{language}\n(.*?)^```$", text, re.M | re.S)
    if len(found) != 1:
        raise DocError(f"{document}'s \"From pyvisa\" has {len(found)} {language} blocks, wanted one")
    if INSTALLED_LIBRARY not in found[0]:
        raise DocError(f"{document}'s {language} block does not name {INSTALLED_LIBRARY}")
    return found[0]


def relay_closed(state_file):
    with open(state_file) as state:
        rows = state.read().split()
    return rows[ROW][COLUMN] == "1"


def run(document, how, script, environment, state_file):
    if os.path.exists(state_file):
        os.remove(state_file)
    result = subprocess.run([sys.executable, "-B", "-c", script], env=environment, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=60)
    where = f"{document}, {how}"
    if result.returncode != 0 or result.stdout != "1\n":
        raise DocError(f"{where}: exit status {result.returncode}, printed {result.stdout!r}\n{result.stderr}")
    if not os.path.isfile(state_file) or not relay_closed(state_file):
        raise DocError(f"{where}: relay {ROW}{COLUMN} is not closed in {state_file}")
    print(f"{where}: printed 1, relay {ROW}{COLUMN} closed")


def check(document, library, source):
    with open(os.path.join(source, document)) as file:
        text = section(file.read(), document)
    script = block(text, "python", document).replace(INSTALLED_LIBRARY, library)
    pyvisarc = block(text, "ini", document).replace(INSTALLED_LIBRARY, library)
    if "PYVISA_LIBRARY" not in text:
        raise DocError(f"{document}'s \"From pyvisa\" does not mention PYVISA_LIBRARY")
    named = f'ResourceManager("{library}")'
    if named not in script:
        raise DocError(f"{document}'s script does not open the library by its path")
    unnamed = script.replace(named, "ResourceManager()")

    state_home = os.environ.get("XDG_STATE_HOME")
    if not state_home:
        raise DocError("XDG_STATE_HOME is not set: the test would touch the user's own card")
    state_file = os.path.join(state_home, "kvm4410sfp", "relays.state")
    with tempfile.TemporaryDirectory(prefix="sfp-pyvisa-home-") as home:
        base = {name: value for name, value in os.environ.items()
                if not name.startswith(("PYVISA_", "SIMVISA_"))}
        base["HOME"] = home
        run(document, "as written", script, base, state_file)
        run(document, "PYVISA_LIBRARY", unnamed, {**base, "PYVISA_LIBRARY": library}, state_file)
        with open(os.path.join(home, ".pyvisarc"), "w") as rc:
            rc.write(pyvisarc)
        run(document, "~/.pyvisarc", unnamed, base, state_file)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        import pyvisa  # noqa: F401
    except ImportError:
        sys.exit("pyvisa is missing: bash scripts/setup.sh installs python3-pyvisa")
    library, source = sys.argv[1:]
    try:
        for document in DOCUMENTS:
            check(document, library, source)
    except DocError as error:
        sys.exit(f"FAILED: {error}")


if __name__ == "__main__":
    main()
