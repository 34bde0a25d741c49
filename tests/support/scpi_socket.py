"""An instrument's plain SCPI socket as tests meet one: it knows nothing of kvm4410-sim's in-band
bytes, answers each query line (one that ends with "?") from its table, and records every byte it
receives, so that a test sees exactly what went on the wire. Loopback only.

    with ScpiSocket({"*IDN?": b"Maker,Model,0,1.0\\n"}) as instrument:
        ... connect to 127.0.0.1:instrument.port ...
        instrument.received()   # every byte so far
"""

import threading

from loopback_server import LoopbackServer


class ScpiSocket(LoopbackServer):
    def __init__(self, answers):
        self.answers = answers
        self.mutex = threading.Lock()
        self.bytes = b""
        self.answered = threading.Condition(self.mutex)  # an answer sent, or bytes received
        self.answer_count = 0
        super().__init__(backlog=4)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def serve(self, connection):
        with connection:
            pending = b""
            while chunk := self.receive(connection):
                with self.answered:
                    self.bytes += chunk
                    self.answered.notify_all()
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    self.answer(connection, line.strip().decode("latin-1"))

    @staticmethod
    def receive(connection):
        try:
            return connection.recv(4096)
        except OSError:
            return b""

    def answer(self, connection, line):
        if not line.endswith("?"):
            return
        connection.sendall(self.answers.get(line, b"unknown\n"))
        with self.answered:
            self.answer_count += 1
            self.answered.notify_all()

    def received(self, at_least=0, timeout=10):
        """Every byte received so far, once there are `at_least` of them (or the time-out)."""
        with self.answered:
            self.answered.wait_for(lambda: len(self.bytes) >= at_least, timeout)
            return self.bytes

    def wait_for_answers(self, count, timeout=10):
        """Until `count` answers have been sent since the start."""
        with self.answered:
            if not self.answered.wait_for(lambda: self.answer_count >= count, timeout):
                raise TimeoutError(f"the instrument sent {self.answer_count} answers, not {count}")
