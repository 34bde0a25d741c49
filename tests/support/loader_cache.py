#!/usr/bin/env python3
"""Runs a command where the loader's cache also lists the libraries of some folders.

    loader_cache.py FOLDER... -- COMMAND [ARG...]

In a private mount namespace, a cache made by ldconfig from the system's folders and FOLDER...
is mounted over /etc/ld.so.cache, so that both the loader and `ldconfig -p` see it, as they would
after a package had installed those libraries; ldconfig's own cache folder is a fresh tmpfs there
and no link is made, so nothing of the machine changes. The command's exit status is the
script's. Where no namespace can be made (not root, or the kernel or a container refuses) it says
why and exits 77, which CTest takes for a skip (SKIP_RETURN_CODE).
"""

import os
import subprocess
import sys
import tempfile

import unshared

INSIDE = "SFP_LOADER_CACHE_INSIDE"
UNSHARE = ["unshare", "--mount", "--propagation", "private"]
LDCONFIG = "/sbin/ldconfig"


def outside(arguments):
    if not os.path.isfile("/etc/ld.so.cache") or not os.access(LDCONFIG, os.X_OK):
        unshared.skip(__file__, f"this system has no loader's cache to stand in for "
                                f"(/etc/ld.so.cache, {LDCONFIG})")
    return unshared.run_inside(__file__, UNSHARE, INSIDE, arguments, "a mount namespace")


def inside(folders, command):
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/var/cache/ldconfig"], check=True)
    with tempfile.TemporaryDirectory(prefix="loader-cache-") as scratch:
        configuration = os.path.join(scratch, "ld.so.conf")
        with open(configuration, "w", encoding="utf-8") as handle:
            handle.write("include /etc/ld.so.conf\n")
            handle.writelines(os.path.abspath(folder) + "\n" for folder in folders)
        cache = os.path.join(scratch, "ld.so.cache")
        subprocess.run([LDCONFIG, "-X", "-C", cache, "-f", configuration], check=True)
        subprocess.run(["mount", "--bind", cache, "/etc/ld.so.cache"], check=True)
        return subprocess.run(command).returncode


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments or arguments.index("--") == len(arguments) - 1:
        sys.exit(__doc__)
    split = arguments.index("--")
    if os.environ.get(INSIDE) == "1":
        status = inside(arguments[:split], arguments[split + 1:])
    else:
        status = outside(arguments)
    # A command ended by a signal: its number as a shell would give it.
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
