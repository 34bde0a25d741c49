#!/usr/bin/python3 -B
"""System calls that simvisa makes per message over TCP: the raw socket and VXI-11, in the steady
state, counted by strace as the difference between N and 2N queries (a write and a read each).

    python3 bench/tcp_syscalls.py build/lib/libsimvisa.so build/bin/kvm4410-sim [--queries N]
    cmake --build build --target bench_syscalls

Prints, per message (a query is two: the write and the read of its answer), the calls that move
bytes, those that wait for them, and the rest.
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

CLIENT = r"""
import ctypes, sys
library = ctypes.CDLL(sys.argv[1])
manager, session, count = ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_uint32()
assert library.viOpenDefaultRM(ctypes.byref(manager)) == 0
assert library.viOpen(manager, sys.argv[2].encode(), 0, 2000, ctypes.byref(session)) == 0
# A socket's read ends at the line feed only with the termination character on, as VISA has it.
if sys.argv[2].endswith("::SOCKET"):
    assert library.viSetAttribute(session, ctypes.c_uint32(0x3FFF0038), ctypes.c_uint64(1)) == 0
answer = ctypes.create_string_buffer(64)
for _ in range(int(sys.argv[3])):
    assert library.viWrite(session, b"*OPC?\n", 6, ctypes.byref(count)) >= 0
    assert library.viRead(session, answer, 64, ctypes.byref(count)) >= 0
library.viClose(session)
library.viClose(manager)
"""
MOVING = {"read", "write", "sendto", "recvfrom", "sendmsg", "recvmsg", "writev", "readv"}
WAITING = {"poll", "ppoll", "select", "pselect6", "epoll_wait"}


def counts(simvisa, resource, queries, environment):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as output:
        subprocess.run(["strace", "-f", "-c", "-o", output.name, sys.executable, "-c", CLIENT, simvisa, resource,
                        str(queries)], check=True, env=environment, stdout=subprocess.DEVNULL)
        calls = collections.Counter()
        for line in output.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] != "total" and fields[-1].isidentifier() and fields[3].isdigit():
                calls[fields[-1]] = int(fields[3])
        return calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("simvisa")
    parser.add_argument("simulator")
    parser.add_argument("--queries", type=int, default=500)
    arguments = parser.parse_args()
    simulator = subprocess.Popen([arguments.simulator, "--listen", "127.0.0.1:0", "--vxi11", "127.0.0.1:0"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        raw_port = simulator.stdout.readline().strip().rsplit(":", 1)[1]
        vxi11_port = simulator.stdout.readline().split("127.0.0.1:", 1)[1].split()[0]
        with tempfile.TemporaryDirectory() as folder:
            rack = os.path.join(folder, "rack.yaml")
            with open(rack, "w") as description:
                description.write(f"resources:\n  GPIB-VXI0::112::INSTR:\n    vxi11: {{host: 127.0.0.1, port: "
                                  f"{vxi11_port}, device: 'gpib0,9,14'}}\n")
            environment = dict(os.environ, SIMVISA_CONFIG=rack)
            for title, resource in (("raw socket", f"TCPIP0::127.0.0.1::{raw_port}::SOCKET"),
                                    ("VXI-11", "GPIB-VXI0::112::INSTR")):
                once = counts(arguments.simvisa, resource, arguments.queries, environment)
                twice = counts(arguments.simvisa, resource, 2 * arguments.queries, environment)
                messages = 2 * arguments.queries
                per = {name: (twice[name] - once[name]) / messages for name in twice}
                moving = sum(value for name, value in per.items() if name in MOVING)
                waiting = sum(value for name, value in per.items() if name in WAITING)
                others = {name: value for name, value in per.items()
                          if name not in MOVING | WAITING and value >= 0.05}
                rest = ", ".join(f"{name} {value:.1f}" for name, value in sorted(others.items()))
                print(f"{title:10}: per message {moving:.2f} read/write, {waiting:.2f} waits; other: {rest or '-'}")
    finally:
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    main()
