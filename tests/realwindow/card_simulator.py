"""kvm4410-sim for a real-window test: started on a loopback port with a state file, asked for the
card's true state over a connection of the test's own, paused, resumed, killed and started again
on the same port and file. It goes when the test ends, however it ends."""

import os
import signal
import socket
import subprocess

from xsession import SessionError, end_with_us, poll

START_TIMEOUT = 20
ANSWER_TIMEOUT = 10


def free_port():
    """A loopback port that nothing listens on (the system's pick, closed again)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class CardSimulator:
    def __init__(self, program, session, serves=()):
        """`serves`: more of kvm4410-sim's options, such as --vxi11 HOST:PORT. Its log, every run
        of it one after the other, is in the session's report of a failure."""
        self.program = program
        self.serves = list(serves)
        self.state_file = os.path.join(session.directory.name, "relays.state")
        self.log_path = os.path.join(session.directory.name, "kvm4410-sim.log")
        session.keep_log("kvm4410-sim", self.log_path, self.how_it_ended)
        self.port = 0
        self.process = None

    def start(self):
        """Starts it on its port (a free one the first time); returns once it listens."""
        with open(self.log_path, "a") as log:
            started_at = log.tell()
            # A session of its own: the test stops it (pause), and a stopped process in the test's
            # own process group would be sent SIGHUP and SIGCONT by the kernel whenever that group
            # becomes orphaned (the process that started the test ending first, as under a loaded
            # CTest run), which kills it in the middle of the pause.
            self.process = subprocess.Popen(
                [self.program, "--listen", f"127.0.0.1:{self.port}", "--state", self.state_file] + self.serves,
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, preexec_fn=end_with_us,
                start_new_session=True)

        def listening():
            if self.process.poll() is not None:
                raise SessionError(f"kvm4410-sim ended with {self.process.returncode}: {self.output()}")
            lines = [line for line in self.output()[started_at:].splitlines() if "listening on" in line]
            return lines and lines[0]
        line = poll("kvm4410-sim to listen", listening, START_TIMEOUT)
        self.port = int(line.rsplit(":", 1)[1])

    def how_it_ended(self):
        """How its latest run ended, for a failure report: by a signal that the test did not
        send, say."""
        if self.process is None or self.process.poll() is None:
            return ""
        status = self.process.returncode
        return f" (ended by signal {-status})" if status < 0 else f" (ended with status {status})"

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def ask(self, query):
        """The card's answer to `query`, over a connection of the test's own."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=ANSWER_TIMEOUT) as connection:
            connection.sendall(f"{query}\n".encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = connection.recv(64)
                if not chunk:
                    break
                answer += chunk
        return answer.decode().strip()

    def relay(self, row, column):
        """'1' or '0': the card's own word on one crosspoint."""
        text = self.ask(f"ROUT:CLOS? (@{row}{column})")
        if text not in ("0", "1"):
            raise SessionError(f"kvm4410-sim answered {text!r} for crosspoint {row}{column}")
        return text

    def relays(self):
        """The sixteen relays in channel order, "1" closed and "0" open: the card's own word."""
        text = self.ask("ROUT:CLOS? (@00:33)")
        flags = text.split(",")
        if len(flags) != 16 or any(flag not in ("0", "1") for flag in flags):
            raise SessionError(f"kvm4410-sim answered {text!r} for the whole matrix")
        return "".join(flags)

    def pause(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.resume()
            self.kill()
