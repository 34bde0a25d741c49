#!/usr/bin/python3 -B
"""simvisa's viOpen towards gateways and instruments as they are, not as kvm4410-sim is: run
inside tests/support/netns.py.

    test_gateway_open.py names PATH-TO-libsimvisa.so PATH-TO-kvm4410-sim
    test_gateway_open.py failures PATH-TO-libsimvisa.so     (netns.py --without-portmapper)

names: a gateway that takes device names only in lower case (tests/support/vxi11_gateway.py,
registered with the namespace's portmapper) before kvm4410-sim's card. A name goes as written
and, refused, once more in lower case; the link's device name is the one taken; a device the
gateway does not have is refused under each name, said in one line; HiSLIP is not supported.

failures: each way an open fails, with its status and its one line on standard error, port 111
the test's own (nothing, a portmapper that never answers, one without VXI-11), a VXI-11 server
that never answers, a port that refuses (its line in the trace too, before the call), one whose
queue is full, a name that does not resolve.
"""

import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import vxi11_gateway  # noqa: E402

VI_SUCCESS = 0
VI_ERROR_RSRC_NFOUND = 0xBFFF0011
VI_ERROR_TMO = 0xBFFF0015
VI_ERROR_NSUP_OPER = 0xBFFF0067
VI_ATTR_TCPIP_DEVICE_NAME = 0xBFFF0199
DEFAULT_TIMEOUT_MS = 2000

# Run in a process of its own for each open, so that its standard error is that open's alone:
# the open's status, the link's device name, and the card's identity.
OPENER = r"""
import ctypes, sys
visa = ctypes.CDLL(sys.argv[1])
manager, session = ctypes.c_uint32(), ctypes.c_uint32()
assert visa.viOpenDefaultRM(ctypes.byref(manager)) == 0
status = visa.viOpen(manager, sys.argv[2].encode(), 0, 0, ctypes.byref(session)) & 0xFFFFFFFF
print(hex(status))
if status == 0:
    name = ctypes.create_string_buffer(256)
    visa.viGetAttribute(session, ctypes.c_uint32(0xBFFF0199), name)
    print(name.value.decode())
    count = ctypes.c_uint32()
    visa.viWrite(session, b"*IDN?\n", 6, ctypes.byref(count))
    answer = ctypes.create_string_buffer(256)
    visa.viRead(session, answer, 256, ctypes.byref(count))
    print(answer.raw[:count.value].decode().strip())
"""


class Failure(Exception):
    pass


def expect(what, got, wanted):
    if got != wanted:
        raise Failure(f"{what}: got {got!r}, wanted {wanted!r}")


def open_once(library, name, environment=None):
    """The status, the other lines printed, and standard error, of one viOpen."""
    result = subprocess.run([sys.executable, "-B", "-c", OPENER, library, name], capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, **(environment or {})))
    if result.returncode != 0:
        raise Failure(f"{name}: the opener failed with {result.returncode}:\n{result.stderr}")
    lines = result.stdout.splitlines()
    return int(lines[0], 16), lines[1:], result.stderr


def expect_refusal(library, name, status, reason, environment=None):
    """The open fails with `status`, and says so in exactly one line naming the name and `reason`."""
    got, _, errors = open_once(library, name, environment)
    expect(f"{name}'s status", hex(got), hex(status))
    lines = errors.splitlines()
    wanted = f"simvisa: {name} does not open: {reason}"
    if lines != [wanted]:
        raise Failure(f"{name}: standard error {errors!r}, wanted the one line {wanted!r}")
    print(f"  {wanted}  [{hex(status)}]")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def names(library, simulator):
    folder = tempfile.mkdtemp()
    log = os.path.join(folder, "gateway.log")
    card = subprocess.Popen([simulator, "--listen", "127.0.0.1:0", "--state", os.path.join(folder, "r.state")],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    gateway = None
    try:
        card_port = int(card.stdout.readline().rsplit(":", 1)[1])
        gateway, port = vxi11_gateway.start(card_port, log=log, register=True)

        def asked():
            with open(log) as lines:
                taken = lines.read().splitlines()
            os.truncate(log, 0)
            return taken

        for name, device, creates in (
                ("TCPIP0::127.0.0.1::GPIB0,9,14::INSTR", "gpib0,9,14",
                 ["create_link GPIB0,9,14 21", "create_link gpib0,9,14 0"]),
                ("TCPIP0::127.0.0.1::gpib0,9,14::INSTR", "gpib0,9,14", ["create_link gpib0,9,14 0"]),
                ("TCPIP::127.0.0.1::INSTR", "inst0", ["create_link inst0 0"]),
                ("tcpip0::127.0.0.1::INST0::instr", "inst0", ["create_link INST0 21", "create_link inst0 0"])):
            status, lines, errors = open_once(library, name)
            expect(f"{name}'s status", hex(status), hex(VI_SUCCESS))
            expect(f"{name}: the device name and the identity", lines[:1] + [lines[1].split(",")[1]],
                   [device, "M4410"])
            expect(f"{name}: what the gateway was asked", asked(), creates)
            expect(f"{name}: standard error", errors, "")
        print("names: as written first, once more in lower case when refused; the link's name is the one taken")

        expect_refusal(library, "TCPIP0::127.0.0.1::gpib0,3::INSTR", VI_ERROR_RSRC_NFOUND,
                       f'127.0.0.1 port {port}: the device name "gpib0,3" is refused '
                       "(VXI-11 error 3: device not accessible)")
        expect("what the gateway was asked for gpib0,3", asked(), ["create_link gpib0,3 3"])
        expect_refusal(library, "TCPIP0::127.0.0.1::GPIB0,3::INSTR", VI_ERROR_RSRC_NFOUND,
                       f'127.0.0.1 port {port}: the device names "GPIB0,3" and "gpib0,3" are '
                       "refused (VXI-11 error 3: device not accessible)")
        expect("what the gateway was asked for GPIB0,3", asked(), ["create_link GPIB0,3 21", "create_link gpib0,3 3"])
        expect_refusal(library, "TCPIP0::127.0.0.1::hislip0::INSTR", VI_ERROR_NSUP_OPER,
                       "hislip0 is a HiSLIP device name: simvisa reaches LAN instruments over VXI-11 and raw "
                       "sockets only")
        expect("what the gateway was asked for hislip0", asked(), [])
        print("refusals: a device the gateway lacks, under each name it was asked by; HiSLIP not supported")
    finally:
        for process in (gateway, card):
            if process:
                process.terminate()
                process.wait()


def loopback_resolver(folder):
    """The resolver of this namespace asks a name server on loopback alone, where none answers:
    a name that no local file knows fails at once, and no query goes anywhere else. (The mount
    is the namespace's own, as netns.py makes it private.)"""
    configuration = os.path.join(folder, "resolv.conf")
    with open(configuration, "w") as text:
        text.write("nameserver 127.0.0.1\n")
    subprocess.run(["mount", "--bind", configuration, "/etc/resolv.conf"], check=True)


def failures(library):
    waited = f"within {DEFAULT_TIMEOUT_MS} ms"
    loopback_resolver(tempfile.mkdtemp())
    expect_refusal(library, "TCPIP0::no-such-host.invalid::INSTR", VI_ERROR_RSRC_NFOUND,
                   "no-such-host.invalid: the host name does not resolve (" +
                   resolver_words("no-such-host.invalid") + ")")
    refused = free_port()
    with tempfile.NamedTemporaryFile("r", suffix=".trace") as trace:
        name = f"TCPIP0::127.0.0.1::{refused}::SOCKET"
        line = f"simvisa: {name} does not open: 127.0.0.1 port {refused}: the connection is refused"
        expect_refusal(library, name, VI_ERROR_RSRC_NFOUND, line.split(": ", 2)[2], {"SIMVISA_TRACE": trace.name})
        # The line, then the call it tells of.
        traced = [entry for entry in trace.read().splitlines() if not entry.startswith("viOpenDefaultRM")]
        call = traced[1] if len(traced) > 1 else ""
        if traced[:1] != [line] or not (call.startswith("viOpen(") and f'"{name}"' in call and
                                        call.endswith("= VI_ERROR_RSRC_NFOUND")):
            raise Failure(f"the trace {traced!r}: wanted {line!r}, then the viOpen call")
    expect_refusal(library, "TCPIP0::127.0.0.1::gpib0,9,14::INSTR", VI_ERROR_RSRC_NFOUND,
                   "127.0.0.1: no portmapper answers (port 111 refuses the connection)")

    # A listener whose queue is full: the kernel drops the next connection's handshake.
    with socket.socket() as full:
        full.bind(("127.0.0.1", 0))
        full.listen(0)
        port = full.getsockname()[1]
        fillers = []
        for _ in range(4):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", port))
            fillers.append(filler)
        time.sleep(0.2)
        started = time.monotonic()
        expect_refusal(library, f"TCPIP0::127.0.0.1::{port}::SOCKET", VI_ERROR_TMO,
                       f"127.0.0.1 port {port}: no answer {waited}")
        for filler in fillers:
            filler.close()
    # viOpen's openTimeout (0 here) is for locks: the connect had the session's time-out.
    if time.monotonic() - started < DEFAULT_TIMEOUT_MS / 1000 * 0.9:
        raise Failure("the connect gave up before the session's time-out")

    silent = vxi11_gateway.Portmapper({}, silent=True)
    try:
        expect_refusal(library, "TCPIP0::127.0.0.1::INSTR", VI_ERROR_TMO,
                       f"127.0.0.1: its portmapper gives no answer {waited}")
    finally:
        silent.close()
    without = vxi11_gateway.Portmapper({})
    try:
        expect_refusal(library, "TCPIP0::127.0.0.1::INSTR", VI_ERROR_RSRC_NFOUND,
                       "127.0.0.1: its portmapper has no VXI-11 server (program 0x0607AF over TCP)")
    finally:
        without.close()

    # A VXI-11 server that takes the connection and never answers create_link.
    with socket.socket() as mute:
        mute.bind(("127.0.0.1", 0))
        mute.listen(4)
        port = mute.getsockname()[1]
        with tempfile.NamedTemporaryFile("w", suffix=".yaml") as rack:
            rack.write(f"resources:\n  TCPIP0::127.0.0.1::INSTR:\n    vxi11: {{host: 127.0.0.1, port: {port}}}\n")
            rack.flush()
            expect_refusal(library, "TCPIP0::127.0.0.1::INSTR", VI_ERROR_TMO,
                           f"127.0.0.1 port {port}: create_link gets no answer {waited}",
                           {"SIMVISA_CONFIG": rack.name})


def resolver_words(host):
    """What the resolver says of a host name that does not resolve, as the library quotes it."""
    try:
        socket.getaddrinfo(host, None)
    except socket.gaierror as error:
        return error.strerror
    raise Failure(f"{host} resolves here")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("names", "failures"):
        sys.exit(__doc__)
    try:
        if sys.argv[1] == "names":
            names(sys.argv[2], sys.argv[3])
        else:
            failures(sys.argv[2])
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print(f"gateway open, {sys.argv[1]}: all as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
