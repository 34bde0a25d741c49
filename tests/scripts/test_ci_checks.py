#!/usr/bin/env python3
"""CI's own checks on a CTest run, on small runs written out as strace and CTest write them:
check-network-trace.py lets loopback, local sockets and a test's own network namespace pass and
fails naming the test and the address of anything else, through PID namespaces, process ids
used again and calls that strace prints in two halves; ctest-summary.py fails on a test that did not run, with its reason.

    test_ci_checks.py SOURCE-FOLDER
"""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.join(sys.argv.pop(1) if len(sys.argv) > 1 else ".", "scripts")
TESTS = {"tests": [{"name": "test_lan", "command": ["/build/bin/test_lan", "--fast"]},
                   {"name": "test_script", "command": ["/usr/bin/python3", "/src/test_script.py"]}]}
# ctest (100) starts test_lan (101) and test_script (102).
START = """\
100 execve("/usr/bin/ctest", ["ctest", "-j2"], 0x7ffd /* 40 vars */) = 0
100 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|SIGCHLD, child_tidptr=0x7f) = 101
101 execve("/build/bin/test_lan", ["/build/bin/test_lan", "--fast"], 0x7ffd /* 40 vars */) = 0
100 vfork( <unfinished ...>
102 execve("/usr/bin/python3", ["/usr/bin/python3", "/src/test_script.py"], 0x7ffd /* 40 vars */ <unfinished ...>
100 <... vfork resumed>)              = 102
102 <... execve resumed>)             = 0
"""
LOOPBACK = '101 connect(3, {sa_family=AF_INET, sin_port=htons(5025), sin_addr=inet_addr("127.0.0.2")}, 16) = 0\n'
LOCAL = '101 connect(4, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X3"}, 20) = 0\n'
OUTSIDE = ('101 connect(5, {sa_family=AF_INET, sin_port=htons(111), sin_addr=inet_addr("198.51.100.1")}, 16'
           ') = -1 ENETUNREACH (Network is unreachable)\n')
# test_script makes a network namespace and a PID namespace; its child there (5 inside, 205
# outside) sends to the namespace's own address, or to one outside.
OWN_NAMESPACE = """\
102 unshare(CLONE_NEWNET|CLONE_NEWPID) = 0
102 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|SIGCHLD, child_tidptr=0x7f) = 5 /* 205 in strace's PID NS */
205 sendto(3, "x", 1, 0, {sa_family=AF_INET, sin_port=htons(111), sin_addr=inet_addr("192.0.2.255")}, 16) = 1
"""
PUBLIC_FROM_OWN_NAMESPACE = """\
205 connect(4, {sa_family=AF_INET6, sin6_port=htons(53), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, \
"2606:4700::1111", &sin6_addr), sin6_scope_id=0}, 28 <unfinished ...>
205 <... connect resumed>)             = -1 ENETUNREACH (Network is unreachable)
"""
# Once the namespace's child has ended, test_lan forks a process that the kernel gives the same id,
# outside any namespace, which sends to the same kind of address.
PID_USED_AGAIN = """\
101 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|SIGCHLD, child_tidptr=0x7f) = 205
205 sendto(3, "x", 1, 0, {sa_family=AF_INET, sin_port=htons(111), sin_addr=inet_addr("192.0.2.7")}, 16) = 1
"""


class NetworkTrace(unittest.TestCase):
    def check(self, trace):
        with tempfile.TemporaryDirectory() as folder:
            tests, traced = os.path.join(folder, "tests.json"), os.path.join(folder, "trace.txt")
            with open(tests, "w") as out:
                json.dump(TESTS, out)
            with open(traced, "w") as out:
                out.write(START + trace)
            return subprocess.run([sys.executable, os.path.join(SCRIPTS, "check-network-trace.py"), tests, traced],
                                  capture_output=True, text=True)

    def test_what_passes_and_what_fails(self):
        cases = [
            ("loopback, a local socket, a namespace's own address", LOOPBACK + LOCAL + OWN_NAMESPACE, 0, []),
            ("an address outside, beside loopback", LOOPBACK + OUTSIDE, 1,
             ["test_lan: /build/bin/test_lan (pid 101) connect to 198.51.100.1 port 111"]),
            ("a public address from a test's own namespace", OWN_NAMESPACE + PUBLIC_FROM_OWN_NAMESPACE, 1,
             ["test_script: /usr/bin/python3 (pid 205) connect to 2606:4700::1111 port 53"]),
            ("a process id used again outside the namespace: the first process's send passes, the second's fails",
             OWN_NAMESPACE + PID_USED_AGAIN, 1,
             ["test_lan: /build/bin/test_lan (pid 205) sendto to 192.0.2.7 port 111"]),
            ("an address outside from the PID namespace's child, before it is in a network namespace",
             OWN_NAMESPACE.replace("CLONE_NEWNET|", "").replace("192.0.2.255", "198.51.100.9"), 1,
             ["test_script: /usr/bin/python3 (pid 205) sendto to 198.51.100.9 port 111"]),
        ]
        for what, trace, status, lines in cases:
            with self.subTest(what):
                result = self.check(trace)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if lines:
                    self.assertIn(f"check-network-trace.py: {len(lines)} of ", result.stderr)
                for line in lines:
                    self.assertIn(line, result.stderr)


class CtestSummary(unittest.TestCase):
    def summary(self, cases):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "results.xml")
            with open(path, "w") as out:
                out.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="{len(cases)}">\n'
                          + "".join(cases) + "</testsuite>\n")
            return subprocess.run([sys.executable, os.path.join(SCRIPTS, "ctest-summary.py"), path],
                                  capture_output=True, text=True)

    def test_every_test_ran(self):
        result = self.summary(['<testcase name="a" status="run"/>', '<testcase name="b" status="fail"/>'])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("2 tests ran, 1 of them failed, none skipped", result.stdout)

    def test_a_skip_fails_with_its_reason(self):
        skipped = textwrap.dedent("""\
            <testcase name="test_x" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>
            <system-out>test_x.py: skipped: Xvfb is not installed
            </system-out></testcase>""")
        result = self.summary(['<testcase name="a" status="run"/>', skipped])
        self.assertEqual(result.returncode, 1)
        self.assertIn("1 tests ran, 1 did not", result.stderr)
        self.assertIn("test_x did not run (SKIP_RETURN_CODE=77): test_x.py: skipped: Xvfb is not installed",
                      result.stderr)


if __name__ == "__main__":
    unittest.main()
