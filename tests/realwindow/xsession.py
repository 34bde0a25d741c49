"""A real X server of its own for a program that is driven the way a user drives it.

Xvfb gives a private 1024 x 768 screen with no window manager, so a top-level window sits exactly
where the program put it; xdotool types, clicks and reads window geometry; ImageMagick's import
takes the picture that is on the screen. Every wait is a poll with a time limit, and the server
and the program go when the session ends, however it ends.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768

# What one xdotool or import call may take before the session counts the X server as hung.
TOOL_TIMEOUT = 20


class SessionError(Exception):
    """Something on the screen is not as it should be, or did not happen in time."""


class MissingTools(Exception):
    """The X server or the input tool is not installed: nothing here can run."""


def expect(what, got, wanted):
    if got != wanted:
        raise SessionError(f"{what}: got {got!r}, wanted {wanted!r}")


def require_tools():
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        raise MissingTools(" and ".join(missing) + " not installed (bash scripts/setup.sh installs them)")
    if shutil.which("import") is None:
        raise SessionError("ImageMagick's import is not installed (bash scripts/setup.sh installs it)")


def poll(what, probe, timeout, interval=0.05):
    """Returns the first true value of probe(); raises SessionError when none came in time."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise SessionError(f"gave up after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def end_with_us():
    # Run in the child before exec: should this process be killed outright, the kernel ends the
    # child as well, so no X server or program outlives a killed test.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _stop(process, grace=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Image:
    """A screenshot as rows of 8-bit RGB pixels."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    @classmethod
    def from_ppm(cls, data):
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if position >= len(data):
                raise SessionError(f"import wrote a picture that ends in its header ({len(data)} bytes)")
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position) + 1
                continue
            end = position
            while end < len(data) and not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255" or not (fields[1].isdigit() and fields[2].isdigit()):
            raise SessionError(f"import wrote no 8-bit PPM picture (header {fields!r})")
        width, height = int(fields[1]), int(fields[2])
        pixels = data[position + 1:]
        if len(pixels) != width * height * 3:
            raise SessionError(f"import wrote {len(pixels)} bytes of pixels for {width} x {height}")
        return cls(width, height, pixels)

    def pixel(self, x, y):
        index = (y * self.width + x) * 3
        return tuple(self.pixels[index:index + 3])

    def region(self, left, top, width, height):
        """The pixels of a rectangle, row by row, for comparing two pictures of one place."""
        return b"".join(self.pixels[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                        for y in range(height))

    def count(self, colour, left, top, width, height):
        return sum(1 for y in range(top, top + height) for x in range(left, left + width)
                   if self.pixel(x, y) == colour)


def _read_log(path):
    """A log's text; empty when the program never wrote it."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read()
    except FileNotFoundError:
        return ""


class Program:
    """A program started on the session's display."""

    def __init__(self, process, log_path):
        self.process = process
        self.log_path = log_path

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def ended(self):
        return self.process.poll() is not None


class XSession:
    """A private X server; use it in a with statement, so that it always goes."""

    def __init__(self):
        self.directory = None
        self.server = None
        self.display = None
        self.programs = []
        self.other_logs = []  # (title, path, how) of what else a failure report shows

    def __enter__(self):
        self.directory = tempfile.TemporaryDirectory(prefix="sfp-x-")
        try:
            self._start_server()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def keep_log(self, title, path, how=lambda: ""):
        """A log of a program that the session did not start, shown with the session's when the
        test fails, after what how() says of the program (how it ended)."""
        if all(kept[:2] != (title, path) for kept in self.other_logs):
            self.other_logs.append((title, path, how))

    def __exit__(self, kind, value, traceback):
        for program in self.programs:
            _stop(program.process)
        if self.server is not None:
            _stop(self.server)
        self.directory.cleanup()
        return False

    def _start_server(self):
        # The server picks a free display itself and writes its number once it accepts
        # connections: no guessing, no race with another session on the same machine.
        reader, writer = os.pipe()
        log_path = os.path.join(self.directory.name, "Xvfb.log")
        with open(log_path, "wb") as log:
            try:
                self.server = subprocess.Popen(
                    # -noreset: without it the server starts anew whenever its last client goes,
                    # and refuses the next program of the session while it does.
                    ["Xvfb", "-displayfd", str(writer), "-screen", "0",
                     f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(writer,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                    preexec_fn=end_with_us)
            finally:
                os.close(writer)
        try:
            announced = b""
            deadline = time.monotonic() + 30
            while not announced.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not select.select([reader], [], [], remaining)[0]:
                    raise SessionError("Xvfb announced no display within 30 s")
                chunk = os.read(reader, 16)
                if not chunk:
                    with open(log_path, encoding="utf-8", errors="replace") as log:
                        raise SessionError("Xvfb ended before it took a display:\n" + log.read())
                announced += chunk
        finally:
            os.close(reader)
        self.display = ":" + announced.decode().strip()
        geometry = poll("the X server to accept a client", self._screen_size, 10)
        if geometry != (SCREEN_WIDTH, SCREEN_HEIGHT):
            raise SessionError(f"the screen is {geometry[0]} x {geometry[1]}, not {SCREEN_WIDTH} x {SCREEN_HEIGHT}")

    def _screen_size(self):
        result = self._tool(["xdotool", "getdisplaygeometry"], check=False)
        if result.returncode != 0:
            return None
        width, height = result.stdout.split()
        return int(width), int(height)

    def _tool(self, command, check=True, text=True):
        try:
            result = subprocess.run(command, env={**os.environ, "DISPLAY": self.display},
                                    stdin=subprocess.DEVNULL, capture_output=True, text=text,
                                    timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise SessionError(f"{' '.join(command)} did not return within {TOOL_TIMEOUT} s") from None
        if check and result.returncode != 0:
            stderr = result.stderr if text else result.stderr.decode(errors="replace")
            raise SessionError(f"{' '.join(command)} failed ({result.returncode}): {stderr.strip()}")
        return result

    def xdotool(self, *arguments):
        return self._tool(["xdotool", *arguments]).stdout

    def visible_windows(self, *criteria):
        """Ids of the mapped windows that match xdotool search's criteria; none is no error."""
        result = self._tool(["xdotool", "search", "--onlyvisible", *criteria], check=False)
        return [int(line) for line in result.stdout.split()]

    def xprop(self, window, name):
        """The value of a window's property as xprop prints it ("" when the window lacks it);
        window None is the root window."""
        where = ["-root"] if window is None else ["-id", str(window)]
        result = self._tool(["xprop", *where, name], check=False)
        if result.returncode != 0 or "not found" in result.stdout or "no such atom" in result.stdout:
            return ""
        return result.stdout.partition("=")[2].strip() or result.stdout.partition(":")[2].strip()

    def geometry(self, window):
        """(x, y, width, height) of a top-level window on the screen."""
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", str(window)).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self):
        return Image.from_ppm(self._tool(["import", "-window", "root", "-depth", "8", "ppm:-"], text=False).stdout)

    def save_window(self, window, path):
        self._tool(["import", "-window", str(window), path])

    def click(self, x, y):
        # The server takes the move before the click, in the order sent; waiting for the move
        # (--sync) stalls for seconds when the pointer is there already.
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def key(self, keys):
        self.xdotool("key", keys)

    def start(self, command, environment):
        """Starts a program on this display in a directory of its own; its output goes to a log."""
        working_directory = tempfile.mkdtemp(dir=self.directory.name)
        runtime_directory = tempfile.mkdtemp(dir=self.directory.name)
        log_path = os.path.join(self.directory.name, f"program-{len(self.programs)}.log")
        # Qt's variables of the caller's environment (an offscreen platform, a scale factor) would
        # change what is shown; the program runs on this display, at one pixel per pixel. A private
        # display has no desktop session: the caller's session bus, if any, is not the program's.
        # The programs of one session share a state folder of its own (the simulated card's relays),
        # never the user's.
        env = {name: value for name, value in os.environ.items() if not name.startswith("QT_")}
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime_directory,
                   XDG_STATE_HOME=os.path.join(self.directory.name, "state"),
                   DBUS_SESSION_BUS_ADDRESS="disabled:")
        env.update(environment)
        command = [os.path.abspath(command[0]), *command[1:]]
        with open(log_path, "wb") as log:
            try:
                process = subprocess.Popen(command, cwd=working_directory, env=env, stdin=subprocess.DEVNULL,
                                           stdout=log, stderr=subprocess.STDOUT, preexec_fn=end_with_us)
            except OSError as error:
                raise SessionError(f"cannot start {command[0]}: {error.strerror}") from None
        program = Program(process, log_path)
        self.programs.append(program)
        return program


# What CTest takes for a test that could not run here (SKIP_RETURN_CODE).
SKIPPED = 77


def run_checks(title, parameters, usage, drive):
    """The whole of a real-window test: its command line, a private X server, its report.

    drive(session, arguments, checks) gets the command line's arguments and appends what it found
    as expected to checks; a SessionError ends the test as failed, with the output of every
    program of the session, and missing X tools end it as skipped.
    """
    arguments = sys.argv[1:]
    if len(arguments) != parameters:
        sys.exit(usage)
    # A CTest time-out or a hang-up ends the run through the clean-up, not around it.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, frame: sys.exit(f"stopped by signal {received}"))
    try:
        require_tools()
    except MissingTools as missing:
        print(f"skipped: {missing}")
        sys.exit(SKIPPED)
    checks = []
    try:
        with XSession() as session:
            try:
                drive(session, arguments, checks)
            except SessionError as error:
                outputs = "".join(f"--- program {number} ---\n" + (program.output() or "(none)\n")
                                  for number, program in enumerate(session.programs))
                for title, path, how in session.other_logs:
                    outputs += f"--- {title}{how()} ---\n" + (_read_log(path) or "(none)\n")
                raise SessionError(f"{error}\n{outputs}") from None
    except SessionError as error:
        sys.exit(f"FAILED: {error}")
    print(f"{title}: " + ", ".join(checks) + ": all as expected")
