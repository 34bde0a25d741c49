#!/usr/bin/env python3
"""The network-namespace harness (tests/support/netns.py) that the VXI-11 tests run in.

    test_netns_harness.py [--inside]

Inside, the namespace has loopback alone, a portmapper of its own on 127.0.0.1:111 that takes a
registration, an empty /run, the machine's /tmp but simvisa's lock registry of its own. Outside, the
harness passes the command's status on, ends what the command left running, and skips with status
77 for a user who cannot make a namespace.
"""

import ctypes
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, "..", "support", "netns.py")
sys.path.insert(0, os.path.dirname(HARNESS))
import netns  # noqa: E402
import unshared  # noqa: E402
PROGRAM, PORT = 0x0607AF, 40123
OUTSIDE_FILE = "SFP_HARNESS_OUTSIDE_FILE"
OUTSIDE_REGISTRY_FILE = "SFP_HARNESS_OUTSIDE_REGISTRY_FILE"
# Debian's own, which any user may run (CTest runs the suites with it too).
PYTHON = "/usr/bin/python3"


def registered():
    listing = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, check=True)
    return listing.stdout


class Inside(unittest.TestCase):
    def test_only_loopback_and_it_is_up(self):
        self.assertEqual([name for _, name in socket.if_nameindex()], ["lo"])
        with socket.create_server(("127.0.0.1", 0)) as server:
            socket.create_connection(server.getsockname(), timeout=2).close()

    def test_portmapper_takes_a_registration_and_forgets_it(self):
        tirpc = ctypes.CDLL("libtirpc.so.3")
        self.assertIn(" 100000 ", " " + registered())
        self.assertNotIn(str(PORT), registered())
        self.assertTrue(tirpc.pmap_set(PROGRAM, 1, socket.IPPROTO_TCP, PORT))
        self.assertIn(f"{PROGRAM}    1   tcp  {PORT}", registered())
        self.assertTrue(tirpc.pmap_unset(PROGRAM, 1))
        self.assertNotIn(str(PORT), registered())

    def test_run_is_private(self):
        self.assertEqual(sorted(os.listdir("/run")), ["rpcbind.lock", "rpcbind.sock", "user"])
        # The runtime folder is the namespace's own, empty, so that no lock registry is shared.
        runtime = os.environ["XDG_RUNTIME_DIR"]
        self.assertTrue(runtime.startswith("/run/"), runtime)
        self.assertEqual(os.listdir(runtime), [])

    def test_only_the_lock_registry_is_private(self):
        # The outside's /tmp, where a checkout or a test's files may be, shows the file that the
        # outside test made there; the registry's folder is empty, not the outside's, and as
        # simvisa wants it: this user's alone.
        self.assertTrue(os.path.exists(os.environ[OUTSIDE_FILE]))
        self.assertFalse(os.path.exists(os.environ[OUTSIDE_REGISTRY_FILE]))
        self.assertEqual(os.listdir(netns.REGISTRY), [])
        self.assertEqual(os.stat(netns.REGISTRY).st_mode & 0o7777, 0o700)


class Outside(unittest.TestCase):
    def harness(self, *command, harness=HARNESS, **options):
        return subprocess.run([PYTHON, harness, *command], capture_output=True, text=True,
                              timeout=60, **options)

    def test_every_harness_skips_with_its_reason_where_unshare_is_refused(self):
        # As in a chroot or a container: unshare runs, and the kernel refuses its namespaces.
        with tempfile.TemporaryDirectory() as folder:
            refusing = os.path.join(folder, "unshare")
            with open(refusing, "w", encoding="utf-8") as stub:
                stub.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
            os.chmod(refusing, 0o755)
            environment = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"])
            for script, arguments in ((HARNESS, ["true"]), (os.path.join(HERE, "..", "support", "loader_cache.py"),
                                                            [folder, "--", "true"]),
                                      (os.path.abspath(__file__), [])):
                with self.subTest(script=os.path.basename(script)):
                    result = self.harness(*arguments, harness=script, env=environment)
                    self.assertEqual(result.returncode, 77, result.stderr)
                    self.assertIn("skipped: unshare cannot make", result.stderr)
                    self.assertIn("Operation not permitted", result.stderr)

    def test_inner_checks_pass(self):
        os.makedirs(netns.REGISTRY, mode=0o700, exist_ok=True)
        with tempfile.NamedTemporaryFile(dir="/tmp") as outside, \
                tempfile.NamedTemporaryFile(dir=netns.REGISTRY) as registry:
            result = self.harness(PYTHON, os.path.abspath(__file__), "--inside",
                                  env=dict(os.environ, **{OUTSIDE_FILE: outside.name,
                                                          OUTSIDE_REGISTRY_FILE: registry.name}))
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_status_passes_through_and_leftovers_end(self):
        # A background sleep outlives its shell; the PID namespace ends it with the run. Its
        # length is this run's own, so that no other sleep on the machine is taken for it.
        sleep = f"sleep 300.{os.getpid()}{uuid.uuid4().int % 10**9}"
        result = self.harness("sh", "-c", f"{sleep} & echo $!; exit 3")
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(subprocess.run(["pgrep", "-f", f"^{sleep}$"], capture_output=True).stdout, b"")

    def test_skips_without_root(self):
        # The checkout may sit where that user cannot read, as in a private temporary folder: the
        # user runs a copy of the harness from a folder open to all.
        with tempfile.TemporaryDirectory(dir="/tmp") as folder:
            os.chmod(folder, 0o755)
            for script in ("netns.py", "unshared.py"):
                shutil.copy(os.path.join(os.path.dirname(HARNESS), script), folder)
            result = self.harness("true", harness=os.path.join(folder, "netns.py"), user=65534,
                                  group=65534, extra_groups=[])
        self.assertEqual(result.returncode, 77)
        self.assertIn("needs root", result.stderr)


if __name__ == "__main__":
    if sys.argv[1:] == ["--inside"]:
        sys.argv.pop()
        unittest.main(defaultTest="Inside")
    # Where the harness cannot make its namespaces, it only skips: so does its test.
    reason = unshared.why_not(netns.UNSHARE, "a network namespace")
    if reason:
        unshared.skip(__file__, reason)
    unittest.main(defaultTest="Outside")
