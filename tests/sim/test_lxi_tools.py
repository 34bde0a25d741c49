#!/usr/bin/env python3
"""kvm4410-sim over VXI-11 as Debian's lxi-tools finds and uses it, through the portmapper.

    test_lxi_tools.py KVM4410_SIM              (in a namespace with a portmapper: tests/support/netns.py)
    test_lxi_tools.py --no-portmapper KVM4410_SIM    (in one without)

With a portmapper the simulator registers its core program, `lxi scpi -a 127.0.0.1` (VXI-11, the
port asked of the portmapper) answers the card's identity and closes a relay that the raw socket
then reads back, and the registration is gone once the simulator stops; a second simulator takes
the registration over and, when it stops, gives it back to the first, which still serves. Without
one, the simulator says so on standard error and serves all the same.
"""

import socket
import subprocess
import sys
import unittest

SIMULATOR = None
CORE_PROGRAM = "395183"


class Simulator:
    def __init__(self):
        self.process = subprocess.Popen(
            [SIMULATOR, "--listen", "127.0.0.1:0", "--vxi11", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.raw_port = int(self.process.stdout.readline().rsplit(":", 1)[1])
        vxi_line = self.process.stdout.readline()
        self.vxi_port = int(vxi_line.split("serving VXI-11 on 127.0.0.1:")[1].split()[0])

    def ask_raw(self, query):
        with socket.create_connection(("127.0.0.1", self.raw_port), timeout=5) as raw:
            raw.sendall(query.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = raw.recv(256)
                if not chunk:
                    break
                answer += chunk
            return answer.decode().strip()

    def stop(self):
        self.process.terminate()
        out, err = self.process.communicate(timeout=10)
        return self.process.returncode, out, err


def lxi(command):
    result = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "-t", "5", command],
                            capture_output=True, text=True, timeout=30)
    return result.returncode, result.stdout.strip(), result.stderr


def registrations():
    listing = subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True, text=True, check=True)
    return [line.split() for line in listing.stdout.splitlines() if line.split()[:1] == [CORE_PROGRAM]]


class WithPortmapper(unittest.TestCase):
    def test_lxi_finds_the_card_queries_it_and_closes_a_relay(self):
        simulator = Simulator()
        try:
            self.assertEqual(registrations(), [[CORE_PROGRAM, "1", "tcp", str(simulator.vxi_port)]])
            self.assertEqual(lxi("*IDN?")[:2], (0, "KV,M4410,0,1.0"))
            self.assertEqual(lxi("ROUT:CLOS (@21)")[0], 0)
            self.assertEqual(simulator.ask_raw("ROUT:CLOS? (@21,22)"), "1,0")
            self.assertEqual(lxi("ROUT:CLOS? (@21,22)")[:2], (0, "1,0"))
        finally:
            status, out, err = simulator.stop()
        self.assertEqual(status, 0, err)
        self.assertNotIn("portmapper", err)
        self.assertEqual(registrations(), [], "the registration outlives the simulator")

    def test_a_second_simulator_gives_the_registration_back_when_it_stops(self):
        first = Simulator()
        try:
            second = Simulator()
            try:
                self.assertEqual(registrations(), [[CORE_PROGRAM, "1", "tcp", str(second.vxi_port)]])
            finally:
                status, _, err = second.stop()
            self.assertEqual(status, 0, err)
            self.assertEqual(registrations(), [[CORE_PROGRAM, "1", "tcp", str(first.vxi_port)]])
            self.assertEqual(lxi("*IDN?")[:2], (0, "KV,M4410,0,1.0"))
        finally:
            status, _, err = first.stop()
        self.assertEqual(status, 0, err)
        self.assertEqual(registrations(), [])


class WithoutPortmapper(unittest.TestCase):
    def test_says_none_answers_and_serves_all_the_same(self):
        simulator = Simulator()
        try:
            self.assertEqual(simulator.ask_raw("*IDN?"), "KV,M4410,0,1.0")
        finally:
            status, out, err = simulator.stop()
        self.assertEqual(status, 0, err)
        self.assertIn(f"no portmapper answers on this machine (rpcbind): VXI-11 clients that ask it cannot "
                      f"find this server, only those told its port, {simulator.vxi_port}", err)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    case = "WithPortmapper"
    if arguments[:1] == ["--no-portmapper"]:
        case = "WithoutPortmapper"
        arguments.pop(0)
    SIMULATOR = arguments[0]
    unittest.main(argv=[sys.argv[0], case])
