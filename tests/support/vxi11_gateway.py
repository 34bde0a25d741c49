#!/usr/bin/env python3
"""A LAN/GPIB gateway as tests meet one: a VXI-11 server, written from the protocol alone, that
takes device names only as they are written, in lower case, the way most gateways compare them.
Behind it is the card (kvm4410-sim's raw socket, standing in for the GPIB bus): each link gets a
connection of its own to it, device_clear and device_readstb become the bus's device clear and
serial poll (the socket's in-band bytes), the rest passes as messages.

    vxi11_gateway.py --card HOST:PORT [--devices NAME,...] [--listen PORT] [--register] [--log FILE]

Devices: "inst0" and "gpib0,9,14" unless --devices names others. create_link of any other name
is refused: error 3 (device not accessible) for a well-formed lower-case name, 21 (invalid
address) for anything else, upper case included. --register: the core program is registered with
the portmapper on 127.0.0.1:111 (PMAPPROC_SET) and unregistered at exit. --log: one line per
create_link, "create_link NAME ERROR". It prints "vxi11_gateway listening on 127.0.0.1:PORT" once
it serves, and ends on SIGTERM or SIGINT.

Loopback only. The module's Portmapper class is a portmapper of its own for a test that must not
meet a real one (the answers it gives are the test's to choose).
"""

import argparse
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loopback_server import LoopbackServer  # noqa: E402

CORE_PROGRAM, CORE_VERSION = 0x0607AF, 1
PORTMAPPER_PROGRAM, PORTMAPPER_VERSION = 100000, 2
PMAPPROC_SET, PMAPPROC_UNSET, PMAPPROC_GETPORT = 1, 2, 3
TCP = 6

ERR_NONE, ERR_NOT_ACCESSIBLE, ERR_INVALID_LINK, ERR_NOT_SUPPORTED = 0, 3, 4, 8
ERR_LOCKED, ERR_NO_LOCK, ERR_IO_TIMEOUT, ERR_INVALID_ADDRESS = 11, 12, 15, 21
FLAG_WAITLOCK, FLAG_END, FLAG_TERMCHRSET = 1, 8, 128
REASON_REQCNT, REASON_CHR, REASON_END = 1, 2, 4
MAX_RECV_SIZE = 1024
DEVICE_CLEAR, DEVICE_CLEAR_DONE, SERIAL_POLL = b"\x18", b"\x18\n", b"\x05"
WELL_FORMED = re.compile(r"(inst\d+|gpib\d+,\d+(,\d+)?)")


# XDR (RFC 4506): what the VXI-11 calls need.
class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def uint(self):
        value, = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        return value

    def int(self):
        value, = struct.unpack_from(">i", self.data, self.at)
        self.at += 4
        return value

    def opaque(self):
        length = self.uint()
        value = self.data[self.at:self.at + length]
        if len(value) != length:
            raise ValueError("opaque beyond the record")
        self.at += (length + 3) // 4 * 4
        return value


def uint(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def opaque(value):
    return uint(len(value)) + value + b"\0" * (-len(value) % 4)


# ONC RPC (RFC 5531) over TCP with record marking.
def read_record(connection):
    record = b""
    while True:
        header = receive(connection, 4)
        if header is None:
            return None
        marker, = struct.unpack(">I", header)
        fragment = receive(connection, marker & 0x7FFFFFFF)
        if fragment is None:
            return None
        record += fragment
        if marker & 0x80000000:
            return record


def receive(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def send_record(connection, record):
    connection.sendall(uint(0x80000000 | len(record)) + record)


def accepted(xid, body, status=0):
    """A reply: MSG_ACCEPTED, AUTH_NONE verifier, accept status (0 SUCCESS, 1 PROG_UNAVAIL, 3
    PROC_UNAVAIL)."""
    return uint(xid) + uint(1) + uint(0) + uint(0) + uint(0) + uint(status) + body


def call(host, port, program, version, procedure, arguments, timeout=5):
    """One RPC call over TCP; the reply's results."""
    with socket.create_connection((host, port), timeout=timeout) as connection:
        xid = 0x5EED
        send_record(connection, uint(xid) + uint(0) + uint(2) + uint(program) + uint(version) +
                    uint(procedure) + uint(0) + uint(0) + uint(0) + uint(0) + arguments)
        reply = Reader(read_record(connection) or b"")
        if reply.uint() != xid or reply.uint() != 1 or reply.uint() != 0:
            raise ValueError("not an accepted reply")
        reply.uint(), reply.opaque()
        if reply.uint() != 0:
            raise ValueError("the call was not carried out")
        return reply


class RpcServer(LoopbackServer):
    """Serves `handle(procedure, Reader, connection) -> bytes, None (no reply) or False (no such
    procedure)` for one program on a loopback port, each connection on a thread of its own."""

    def __init__(self, program, version, handle, port=0):
        self.program, self.version, self.handle = program, version, handle
        super().__init__(port)

    def serve(self, connection):
        with connection:
            try:
                while (record := read_record(connection)) is not None:
                    self.answer(connection, Reader(record))
            except (OSError, ValueError, struct.error):
                pass
            finally:
                self.closed(connection)

    def answer(self, connection, message):
        xid, kind = message.uint(), message.uint()
        if kind != 0 or message.uint() != 2:
            return
        program, version, procedure = message.uint(), message.uint(), message.uint()
        message.uint(), message.opaque(), message.uint(), message.opaque()
        if (program, version) != (self.program, self.version):
            send_record(connection, accepted(xid, b"", 1))
            return
        body = self.handle(procedure, message, connection)
        if body is not None:
            send_record(connection, accepted(xid, body) if body is not False else accepted(xid, b"", 3))

    def closed(self, connection):
        pass


class Portmapper(RpcServer):
    """A portmapper on 127.0.0.1:111 whose GETPORT answers come from `ports` ({program: port}, 0
    for none). `silent`: it takes the calls and never answers."""

    def __init__(self, ports, silent=False):
        self.ports, self.silent = ports, silent
        super().__init__(PORTMAPPER_PROGRAM, PORTMAPPER_VERSION, self.reply, 111)

    def reply(self, procedure, arguments, connection):
        if self.silent:
            return None
        if procedure != PMAPPROC_GETPORT:
            return False
        program = arguments.uint()
        return uint(self.ports.get(program, 0))


class Link:
    def __init__(self, device, card):
        self.device = device
        self.card = socket.create_connection(card, timeout=5)
        self.received = b""  # from the card, not yet read
        self.message = b""   # to the card, not yet ended

    def take(self, deadline):
        """More of what the card sends, until the deadline; False when nothing came."""
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        self.card.settimeout(left)
        try:
            chunk = self.card.recv(4096)
        except socket.timeout:
            return False
        if not chunk:
            raise OSError("the card hung up")
        self.received += chunk
        return True

    def until(self, marker, deadline):
        """Everything up to and with `marker`, once it has come."""
        while marker not in self.received:
            if not self.take(deadline):
                return None
        at = self.received.index(marker) + len(marker)
        taken, self.received = self.received[:at], self.received[at:]
        return taken


class Gateway(RpcServer):
    def __init__(self, card, devices, port=0, log=None):
        self.card, self.devices, self.log = card, devices, log
        self.links, self.next_link, self.lock_holder = {}, 1, None
        self.mutex = threading.Lock()
        super().__init__(CORE_PROGRAM, CORE_VERSION, self.reply, port)

    def note(self, line):
        if self.log:
            with open(self.log, "a") as log:
                log.write(line + "\n")

    def reply(self, procedure, arguments, connection):
        handler = {10: self.create_link, 11: self.write, 12: self.read, 13: self.readstb, 15: self.clear,
                   18: self.lock, 19: self.unlock, 23: self.destroy_link}.get(procedure)
        if handler:
            return handler(arguments, connection)
        if procedure in (14, 16, 17, 20):  # trigger, remote, local, enable_srq: taken
            return uint(ERR_NONE)
        if procedure == 22:  # docmd
            return uint(ERR_NOT_SUPPORTED) + opaque(b"")
        if procedure in (25, 26):  # the interrupt channel
            return uint(ERR_NOT_SUPPORTED)
        return False

    def create_link(self, arguments, connection):
        arguments.int(), arguments.uint(), arguments.uint()
        device = arguments.opaque().decode("latin-1")
        if device in self.devices:
            error = ERR_NONE
        else:
            error = ERR_NOT_ACCESSIBLE if WELL_FORMED.fullmatch(device) else ERR_INVALID_ADDRESS
        self.note(f"create_link {device} {error}")
        if error:
            return uint(error) + uint(0) + uint(0) + uint(0)
        with self.mutex:
            lid, self.next_link = self.next_link, self.next_link + 1
            self.links[lid] = (Link(device, self.card), connection)
        return uint(ERR_NONE) + uint(lid) + uint(0) + uint(MAX_RECV_SIZE)

    def link(self, lid):
        with self.mutex:
            entry = self.links.get(lid)
        return entry[0] if entry else None

    def locked_out(self, lid, flags, lock_timeout):
        deadline = time.monotonic() + lock_timeout / 1000
        while True:
            with self.mutex:
                if self.lock_holder in (None, lid):
                    return False
            if not flags & FLAG_WAITLOCK or time.monotonic() >= deadline:
                return True
            time.sleep(0.01)

    def write(self, arguments, connection):
        lid, _, lock_timeout, flags = arguments.int(), arguments.uint(), arguments.uint(), arguments.int()
        data = arguments.opaque()
        link = self.link(lid)
        if not link:
            return uint(ERR_INVALID_LINK) + uint(0)
        if self.locked_out(lid, flags, lock_timeout):
            return uint(ERR_LOCKED) + uint(0)
        link.message += data
        # The bus carries a message whole: at its end (END), or at each line feed in it.
        while b"\n" in link.message:
            line, link.message = link.message.split(b"\n", 1)
            link.card.sendall(line + b"\n")
        if flags & FLAG_END and link.message:
            link.card.sendall(link.message + b"\n")
            link.message = b""
        return uint(ERR_NONE) + uint(len(data))

    def read(self, arguments, connection):
        lid, size, io_timeout = arguments.int(), arguments.uint(), arguments.uint()
        lock_timeout, flags, term_char = arguments.uint(), arguments.int(), arguments.int()
        link = self.link(lid)
        if not link:
            return uint(ERR_INVALID_LINK) + uint(0) + opaque(b"")
        if self.locked_out(lid, flags, lock_timeout):
            return uint(ERR_LOCKED) + uint(0) + opaque(b"")
        answer = link.until(b"\n", time.monotonic() + io_timeout / 1000)
        if answer is None:
            return uint(ERR_IO_TIMEOUT) + uint(0) + opaque(b"")
        reason = REASON_END
        if flags & FLAG_TERMCHRSET and bytes([term_char & 0xFF]) in answer[:-1]:
            at = answer.index(bytes([term_char & 0xFF])) + 1
            answer, link.received, reason = answer[:at], answer[at:] + link.received, REASON_CHR
        if len(answer) > size:
            answer, link.received, reason = answer[:size], answer[size:] + link.received, REASON_REQCNT
        return uint(ERR_NONE) + uint(reason) + opaque(answer)

    def readstb(self, arguments, connection):
        lid, flags, lock_timeout, io_timeout = arguments.int(), arguments.int(), arguments.uint(), arguments.uint()
        link = self.link(lid)
        if not link:
            return uint(ERR_INVALID_LINK) + uint(0)
        if self.locked_out(lid, flags, lock_timeout):
            return uint(ERR_LOCKED) + uint(0)
        # The poll's answer comes after the answers owed, which stay to be read.
        owed = link.received
        link.received = b""
        link.card.sendall(SERIAL_POLL)
        taken = link.until(b"\n", time.monotonic() + io_timeout / 1000)
        while taken is not None and not taken.startswith(SERIAL_POLL):
            owed += taken
            taken = link.until(b"\n", time.monotonic() + io_timeout / 1000)
        link.received = owed + link.received
        if taken is None:
            return uint(ERR_IO_TIMEOUT) + uint(0)
        return uint(ERR_NONE) + uint(int(taken[1:-1]) | (0x10 if owed else 0))

    def clear(self, arguments, connection):
        lid, flags, lock_timeout, io_timeout = arguments.int(), arguments.int(), arguments.uint(), arguments.uint()
        link = self.link(lid)
        if not link:
            return uint(ERR_INVALID_LINK)
        if self.locked_out(lid, flags, lock_timeout):
            return uint(ERR_LOCKED)
        link.message, link.received = b"", b""
        link.card.sendall(DEVICE_CLEAR)
        done = link.until(DEVICE_CLEAR_DONE, time.monotonic() + io_timeout / 1000)
        return uint(ERR_NONE if done is not None else ERR_IO_TIMEOUT)

    def lock(self, arguments, connection):
        lid, flags, lock_timeout = arguments.int(), arguments.int(), arguments.uint()
        if not self.link(lid):
            return uint(ERR_INVALID_LINK)
        if self.locked_out(lid, flags, lock_timeout):
            return uint(ERR_LOCKED)
        with self.mutex:
            self.lock_holder = lid
        return uint(ERR_NONE)

    def unlock(self, arguments, connection):
        lid = arguments.int()
        with self.mutex:
            if lid not in self.links:
                return uint(ERR_INVALID_LINK)
            if self.lock_holder != lid:
                return uint(ERR_NO_LOCK)
            self.lock_holder = None
        return uint(ERR_NONE)

    def destroy_link(self, arguments, connection):
        lid = arguments.int()
        with self.mutex:
            entry = self.links.pop(lid, None)
            if self.lock_holder == lid:
                self.lock_holder = None
        if not entry:
            return uint(ERR_INVALID_LINK)
        entry[0].card.close()
        return uint(ERR_NONE)

    def closed(self, connection):
        # A connection gone takes its links and their lock with it.
        with self.mutex:
            gone = [lid for lid, (_, on) in self.links.items() if on is connection]
            for lid in gone:
                self.links.pop(lid)[0].card.close()
                if self.lock_holder == lid:
                    self.lock_holder = None


def start(card_port, log=None, register=False, devices=None):
    """Starts the gateway in a process of its own before the card's raw socket on 127.0.0.1;
    returns the process and the gateway's port once it serves. The caller ends the process."""
    command = [sys.executable, "-B", __file__, "--card", f"127.0.0.1:{card_port}"]
    command += ["--log", log] if log else []
    command += ["--register"] if register else []
    command += ["--devices", ",".join(devices)] if devices else []
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("vxi11_gateway listening on 127.0.0.1:"):
        process.kill()
        process.wait()
        raise RuntimeError(f"vxi11_gateway did not start: {line!r}")
    return process, int(line.rsplit(":", 1)[1])


def portmapper_set(procedure, port):
    arguments = uint(CORE_PROGRAM) + uint(CORE_VERSION) + uint(TCP) + uint(port)
    return call("127.0.0.1", 111, PORTMAPPER_PROGRAM, PORTMAPPER_VERSION, procedure, arguments).uint()


def main():
    options = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    options.add_argument("--card", required=True, help="HOST:PORT of the card's raw socket")
    options.add_argument("--devices", default="inst0,gpib0,9,14")
    options.add_argument("--listen", type=int, default=0)
    options.add_argument("--register", action="store_true")
    options.add_argument("--log")
    arguments = options.parse_args()
    host, _, port = arguments.card.rpartition(":")
    names = arguments.devices.split(",")
    # "inst0,gpib0,9,14": a name and its address numbers belong together.
    devices, current = [], None
    for part in names:
        if part.isdigit() and current is not None:
            current += "," + part
        else:
            if current is not None:
                devices.append(current)
            current = part
    devices.append(current)
    gateway = Gateway((host, int(port)), set(devices), arguments.listen, arguments.log)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if arguments.register:
        portmapper_set(PMAPPROC_UNSET, 0)
        if not portmapper_set(PMAPPROC_SET, gateway.port):
            sys.exit("vxi11_gateway: the portmapper refused the registration")
    print(f"vxi11_gateway listening on 127.0.0.1:{gateway.port}", flush=True)
    try:
        while not stop.wait(0.2):
            pass
    finally:
        if arguments.register:
            portmapper_set(PMAPPROC_UNSET, 0)
        gateway.close()


if __name__ == "__main__":
    main()
