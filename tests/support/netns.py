#!/usr/bin/env python3
"""Runs a command in a network namespace of its own, with Debian's rpcbind on its port 111.

    netns.py [--without-portmapper] COMMAND [ARG...]

The namespace has a loopback interface only, up. A private mount namespace gives it a /run of its
own (an empty tmpfs) for rpcbind's socket and state, and simvisa's lock registry folder of its own
(what lives there names this namespace's 127.0.0.1 and process ids, which mean other things
outside; the rest of /tmp is the machine's), and a PID namespace ends whatever the command leaves
running: the machine's own portmapper and processes are never met, and nothing outlives the
run (--without-portmapper: none is started, for what must do without one). The command's exit
status is the script's. Where no namespace can be made (not root, or the
kernel or a container refuses) it says why and exits 77, which CTest takes for a skip
(SKIP_RETURN_CODE).
"""

import fcntl
import os
import socket
import struct
import subprocess
import sys
import time

import unshared

INSIDE = "SFP_NETNS_INSIDE"
RPCBIND = "/usr/sbin/rpcbind"
# Where simvisa keeps its lock registry.
REGISTRY = f"/tmp/simvisa-{os.getuid()}"
UNSHARE = ["unshare", "--net", "--mount", "--propagation", "private", "--pid", "--fork",
           "--mount-proc", "--kill-child"]


def outside(command):
    return unshared.run_inside(__file__, UNSHARE, INSIDE, command, "a network namespace")


def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as handle:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(handle, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(handle, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def wait_for_portmapper(rpcbind):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if rpcbind.poll() is not None:
            sys.exit(f"netns.py: rpcbind ended at start with status {rpcbind.returncode}")
        try:
            socket.create_connection(("127.0.0.1", 111), timeout=1).close()
            if os.path.exists("/run/rpcbind.sock"):
                return
        except OSError:
            pass
        time.sleep(0.02)
    sys.exit("netns.py: rpcbind did not answer on 127.0.0.1:111 within 10 s")


def inside(command, portmapper):
    # simvisa's lock registry, a folder of its own: what it holds names this namespace's loopback
    # addresses and process ids, which mean other instruments and processes outside. The rest of
    # /tmp stays shared, as the checkout, the build or a test's files may live there. /run last:
    # mount keeps a note of its own under it.
    os.makedirs(REGISTRY, mode=0o700, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0700", "tmpfs", REGISTRY], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run"], check=True)
    # A runtime folder of the namespace's own, under its private /run: what lives there (simvisa's
    # lock registry) names processes by their ids in this PID namespace, which mean nothing to the
    # processes outside, nor theirs in here, so the two must never share it.
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not runtime.startswith("/run/"):
        runtime = f"/run/user/{os.getuid()}"
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    loopback_up()
    if not portmapper:
        return subprocess.run(command).returncode
    if not os.access(RPCBIND, os.X_OK):
        sys.exit(f"netns.py: {RPCBIND} is missing: scripts/setup.sh installs rpcbind")
    rpcbind = subprocess.Popen([RPCBIND, "-f"], stdin=subprocess.DEVNULL)
    try:
        wait_for_portmapper(rpcbind)
        return subprocess.run(command).returncode
    finally:
        rpcbind.terminate()
        rpcbind.wait()


def main():
    command = sys.argv[1:]
    portmapper = command[:1] != ["--without-portmapper"]
    if not command or not portmapper and len(command) == 1:
        sys.exit(__doc__)
    status = inside(command[0 if portmapper else 1:], portmapper) if os.environ.get(INSIDE) == "1" \
        else outside(command)
    # A command ended by a signal: its number as a shell would give it.
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main())
