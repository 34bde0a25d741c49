#!/usr/bin/python3 -B
"""VXI-11 against peers that misbehave: kvm4410-sim's memory under length attacks, and simvisa's
call times against hostile servers.

    python3 bench/vxi11_hostile_peers.py server KVM4410_SIM
    python3 bench/vxi11_hostile_peers.py client LIBSIMVISA
    cmake --build build --target bench_vxi11_hostile

server: the simulator's peak resident memory (VmHWM) idle, after single records whose lengths
claim 2 GiB (a create_link's device name), 4 GiB (device_write data) and 1 GiB (device_docmd
data), and after ten clients at once each stream 64 MiB into a device_write that claims 4 GiB.
client: how long simvisa's viOpen, viRead and viWrite take against servers that answer with
the wrong xid, with one-byte replies without END, with maxRecvSize 1, or not at all, each with
the session's time-out beside it.
"""
import ctypes
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

CORE = 0x0607AF
STREAMED = 64 * 1024 * 1024
CLIENTS = 10


def words(*values):
    return b"".join(struct.pack(">I", value & 0xFFFFFFFF) for value in values)


def opaque(data, claimed=None):
    return words(len(data) if claimed is None else claimed) + data + b"\0" * (-len(data) % 4)


def call(xid, procedure, arguments):
    return words(xid, 0, 2, CORE, 1, procedure, 0, 0, 0, 0) + arguments


def record(message):
    return words(0x80000000 | len(message)) + message


def receive_record(connection):
    message = b""
    last = False
    while not last:
        mark = b""
        while len(mark) < 4:
            chunk = connection.recv(4 - len(mark))
            if not chunk:
                return None
            mark += chunk
        (length,) = struct.unpack(">I", mark)
        last = bool(length & 0x80000000)
        length &= 0x7FFFFFFF
        while length:
            chunk = connection.recv(min(length, 65536))
            if not chunk:
                return None
            message += chunk
            length -= len(chunk)
    return message


def peaks(pid):
    """The peak resident and the peak virtual memory, as a text."""
    found = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmHWM", "VmPeak"):
                found[key] = int(value.split()[0]) / 1024
    return f"peak resident {found['VmHWM']:.1f} MiB, peak virtual {found['VmPeak']:.1f} MiB"


def link(port):
    connection = socket.create_connection(("127.0.0.1", port), timeout=30)
    connection.sendall(record(call(1, 10, words(1, 0, 0) + opaque(b"inst0"))))
    reply = receive_record(connection)
    return connection, struct.unpack(">I", reply[-12:-8])[0] if reply else 0


def single_record_attacks(port):
    connection, lid = link(port)
    attacks = [
        call(2, 10, words(1, 0, 0) + opaque(b"inst0", 0x7FFFFFFF)),
        call(3, 11, words(lid, 1000, 0, 8) + opaque(b"*IDN?\n", 0xFFFFFFFF)),
        call(4, 22, words(lid, 0, 1000, 0, 0x20000, 1, 4) + opaque(b"", 0x3FFFFFFF)),
    ]
    for attack in attacks:
        try:
            connection.sendall(record(attack))
            connection.settimeout(2)
            receive_record(connection)
        except OSError:
            connection, lid = link(port)
    connection.close()


def stream_attack(port):
    connection, lid = link(port)
    header = call(5, 11, words(lid, 1000, 0, 8) + words(0xFFFFFFFF))
    try:
        connection.sendall(words(0x7FFFFFFF) + header)
        block = b"\0" * 65536
        for _ in range(STREAMED // len(block)):
            connection.sendall(block)
    except OSError:
        pass  # hung up on: what was asked is answered
    connection.close()


def server(simulator):
    process = subprocess.Popen([simulator, "--vxi11", "127.0.0.1:0", "--listen", "127.0.0.1:0"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        process.stdout.readline()
        port = int(process.stdout.readline().split("127.0.0.1:")[1].split()[0])
        print(f"idle: {peaks(process.pid)}")
        single_record_attacks(port)
        print(f"after records claiming 2 GiB, 4 GiB and 1 GiB: {peaks(process.pid)}")
        threads = [threading.Thread(target=stream_attack, args=(port,)) for _ in range(CLIENTS)]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        elapsed = time.perf_counter() - start
        time.sleep(1)  # what the simulator still had to read
        print(f"after {CLIENTS} clients streaming {STREAMED >> 20} MiB each into one write "
              f"({elapsed:.1f} s): {peaks(process.pid)}")
        alive = process.poll() is None
        print("the simulator " + ("still serves" if alive else f"ended with {process.returncode}"))
    finally:
        process.kill()
        process.wait()


def reply(connection, xid, result):
    connection.sendall(record(words(xid, 1, 0, 0, 0, 0) + result))


def read_result(data, reason):
    return words(0, reason) + opaque(data)


class HostileServer:
    """Links every create_link with the given maxRecvSize (or answers nothing at all), and answers
    device_read as `read` does, every other call with no error (device_write taking one byte,
    after `write_delay` seconds)."""

    def __init__(self, read=None, max_recv_size=4096, answers_open=True, write_delay=0.0):
        self.read, self.max_recv_size, self.answers_open, self.write_delay = read, max_recv_size, answers_open, write_delay
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            try:
                while not self.stopping:
                    message = receive_record(connection)
                    if message is None:
                        break
                    xid, procedure = struct.unpack(">I", message[:4])[0], struct.unpack(">I", message[20:24])[0]
                    if procedure == 10:
                        if self.answers_open:
                            reply(connection, xid, words(0, 1, 0, self.max_recv_size))
                    elif procedure == 12 and self.read:
                        self.read(self, connection, xid)
                    else:
                        time.sleep(self.write_delay if procedure == 11 else 0)
                        reply(connection, xid, words(0, 1 if procedure == 11 else 0))
            except OSError:
                pass
            connection.close()

    def stop(self):
        self.stopping = True
        self.listener.close()


def wrong_xids(server, connection, xid):
    while not server.stopping:
        reply(connection, xid + 1, read_result(b"1\n", 4))
        time.sleep(0.01)


def one_byte(server, connection, xid):
    time.sleep(0.005)
    reply(connection, xid, read_result(b"x", 0))


VI_ATTR_TMO_VALUE = 0x3FFF001A
CLIENT_CASES = [
    ("read, replies of the wrong xid", dict(read=wrong_xids), "read", 1000),
    ("read, one byte a reply without END", dict(read=one_byte), "read", 500),
    ("3606-byte write, maxRecvSize 1", dict(max_recv_size=1, write_delay=0.005), "write", 500),
    ("open, a port that accepts and never answers", dict(answers_open=False), "open", 2000),
]


def client(library):
    folder = tempfile.mkdtemp()
    for name, options, operation, timeout in CLIENT_CASES:
        server = HostileServer(**options)
        rack = os.path.join(folder, "rack.yaml")
        with open(rack, "w") as description:
            description.write("resources:\n  TCPIP0::127.0.0.1::inst0::INSTR:\n"
                              f"    vxi11: {{host: 127.0.0.1, port: {server.port}}}\n")
        # A process per case: the library reads its description at its first resource manager.
        script = f"""
import ctypes, time
visa = ctypes.CDLL({library!r})
rm, vi, count = ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_uint32()
visa.viOpenDefaultRM(ctypes.byref(rm))
start = time.perf_counter()
status = visa.viOpen(rm, b"TCPIP0::127.0.0.1::inst0::INSTR", 0, 0, ctypes.byref(vi))
if {operation!r} != "open":
    visa.viSetAttribute(vi, {VI_ATTR_TMO_VALUE}, {timeout})
    start = time.perf_counter()
    buffer = ctypes.create_string_buffer(4096)
    status = (visa.viRead(vi, buffer, 4096, ctypes.byref(count)) if {operation!r} == "read"
              else visa.viWrite(vi, b"A" * 3606, 3606, ctypes.byref(count)))
print(f"{{time.perf_counter() - start:.2f}} {{status & 0xFFFFFFFF:#010x}}")
"""
        environment = dict(os.environ, SIMVISA_CONFIG=rack)
        try:
            result = subprocess.run([sys.executable, "-c", script], env=environment, capture_output=True,
                                    text=True, timeout=120)
            took, status = result.stdout.split()
            print(f"{name}: {took} s against a time-out of {timeout / 1000:g} s, status {status}")
        except subprocess.TimeoutExpired:
            print(f"{name}: more than 120 s against a time-out of {timeout / 1000:g} s")
        server.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("server", "client"):
        sys.exit(__doc__)
    {"server": server, "client": client}[sys.argv[1]](sys.argv[2])
