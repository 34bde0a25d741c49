#!/usr/bin/python3 -B
"""The README's commands as a new user runs them: in a copy of the sources, after the run command,
one after the other in the README's order, in one shell's environment (an `export` holds for the
lines after it), with HOME a scratch folder of its own, so that the install goes to a scratch
prefix (~/.local). Each must succeed and show what the README says it does: the panel comes up
live, kvm4410ctl closes the relay, the install lays out the programs and cpack makes the packages,
the installed kvm4410ctl runs every command of its synopsis, the pyvisa script prints 1.

Every line of the README's code blocks is in the table below: run, or left out with the reason
(a gateway of the user's, the test command itself, text that is no command). A line that the
README gains and the table lacks fails the test, so that what is added is run too.

The panel runs offscreen (the README's first paragraph gives QT_QPA_PLATFORM=offscreen for a
machine without a display) and is ended by SIGTERM, as by its Exit command, once it shows its
first picture on the live card. Run inside tests/support/netns.py: kvm4410-sim's VXI-11 service
registers with the namespace's own portmapper, and the fixed port of the raw socket's example is
the namespace's alone.

Usage: test_readme_commands.py SOURCE-FOLDER
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The run command sets up and builds before the panel starts: a fresh build of the panel's part.
PANEL_START_LIMIT = 1200
COMMAND_LIMIT = 1200
BUILD_JOBS = "4"
INSTALLED_LIBRARY = "/usr/lib/kvm4410sfp/libsimvisa.so"
LIVE = "live instrument installed"
SHOWN = "first paint shown"

GATEWAY = "needs a gateway of the user's, on the network"
NOT_A_COMMAND = "text of a file, not a command"

# kvm4410ctl's synopsis: each form, as the installed program runs it once Installing is done.
SYNOPSIS = {
    "kvm4410ctl list                       # the cards found (-n: every INSTR resource)":
        [(["list"], "VXI0::112::INSTR")],
    "kvm4410ctl show [--json]              # the matrix: labels, closed relays, groups":
        [(["show"], "VXI0::112::INSTR"), (["show", "--json"], '"resource"')],
    "kvm4410ctl close 12 \"Row 2:Col 1\"     # relays by channel (row digit, column digit) or by labels":
        [(["close", "12", "Row 2:Col 1"], "")],
    "kvm4410ctl open 12": [(["open", "12"], "")],
    "kvm4410ctl reset | selftest | errors": [(["reset"], ""), (["selftest"], "passed"), (["errors"], "")],
}


class Failure(Exception):
    pass


class Shell:
    """One user's terminal: the copy of the sources as its folder, its environment, what it left
    running in the background."""

    def __init__(self, folder, home):
        self.folder = folder
        # A new user's terminal: no display, and none of the settings with which the suite's own
        # build was made (the sanitizers' build sets BUILD_DIR, which the run command would follow).
        self.environment = {name: value for name, value in os.environ.items()
                            if not name.startswith(("QT_", "SFP_", "ASAN_", "UBSAN_", "LSAN_"))
                            and name not in ("DISPLAY", "WAYLAND_DISPLAY", "BUILD_DIR", "BUILD_TYPE")}
        self.environment.update(HOME=home, CMAKE_BUILD_PARALLEL_LEVEL=BUILD_JOBS)
        self.background = []

    def run(self, line, wanted="", folder=None):
        result = subprocess.run(["bash", "-c", line], cwd=folder or self.folder, env=self.environment,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=COMMAND_LIMIT)
        if result.returncode != 0:
            raise Failure(f"{line!r} exited with {result.returncode}:\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
        if wanted not in result.stdout:
            raise Failure(f"{line!r} did not print {wanted!r}:\n{result.stdout[-3000:]}")
        return result.stdout

    def export(self, line):
        for assignment in line.removeprefix("export ").split():
            name, _, value = assignment.partition("=")
            self.environment[name] = value

    def start_background(self, line, ready):
        """A line ending in &: started, and waited for until it says `ready`."""
        log = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(["bash", "-c", "exec " + line.rstrip("& ")], cwd=self.folder, env=self.environment,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.background.append(process)
        deadline = time.monotonic() + 30
        while True:
            log.seek(0)
            said = log.read()
            if ready in said:
                return
            if process.poll() is not None or time.monotonic() > deadline:
                raise Failure(f"{line!r} did not say {ready!r}: {said!r}")
            time.sleep(0.05)

    def stop_background(self):
        for process in self.background:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=30)
        self.background = []

    def panel(self, line):
        """The panel started by `line`: it must come up live and show its first picture, then end
        with status 0 on SIGTERM."""
        environment = dict(self.environment, QT_QPA_PLATFORM="offscreen", QT_FORCE_STDERR_LOGGING="1")
        if "QT_LOGGING_RULES=" not in line:
            environment["QT_LOGGING_RULES"] = "sfp.connect=true;sfp.framework=true"
        with tempfile.TemporaryFile(mode="w+") as log:
            # A simple command: bash becomes it, and the run command becomes the panel.
            process = subprocess.Popen(["bash", "-c", line], cwd=self.folder, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            try:
                deadline = time.monotonic() + PANEL_START_LIMIT
                while True:
                    log.seek(0)
                    said = log.read()
                    if LIVE in said and SHOWN in said:
                        break
                    if process.poll() is not None or time.monotonic() > deadline:
                        raise Failure(f"{line!r} showed no live panel (status {process.poll()}):\n{said[-4000:]}")
                    time.sleep(0.1)
                process.send_signal(signal.SIGTERM)
                status = process.wait(timeout=60)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            if status != 0:
                log.seek(0)
                raise Failure(f"{line!r}: the panel ended with {status} on SIGTERM:\n{log.read()[-4000:]}")


def installing(shell, line):
    """The install into ~/.local, and its alternative, cpack in the build folder."""
    install, _, alternative = line.partition("# or:")
    shell.run(install.strip())
    local = os.path.join(shell.environment["HOME"], ".local")
    for name in ("bin/kvm4410sfp", "bin/kvm4410ctl", "bin/kvm4410-sim", "lib/kvm4410sfp/libsimvisa.so",
                 "share/bash-completion/completions/kvm4410ctl", "share/man/man1/kvm4410-sim.1.gz"):
        if not os.path.exists(os.path.join(local, name)):
            raise Failure(f"{install.strip()!r} did not install {name}")
    folder, _, command = alternative.strip().partition(" && ")
    shell.run(command, folder=os.path.join(shell.folder, folder.removeprefix("cd ")))
    made = sorted(name for name in os.listdir(os.path.join(shell.folder, "build")) if name.endswith(".deb"))
    if sorted(name.split("_")[0] for name in made) != ["kvm4410sfp", "kvm4410sfp-dev"]:
        raise Failure(f"{alternative.strip()!r} made {made}")
    # The synopsis of kvm4410ctl, each form by the installed program.
    for forms in SYNOPSIS.values():
        for arguments, wanted in forms:
            quoted = " ".join(f"'{argument}'" for argument in arguments)
            shell.run(f"{local}/bin/kvm4410ctl {quoted}", wanted)


def pyvisa_script(shell, readme):
    found = re.findall(r"^```python\n(.*?)^```$", readme, re.M | re.S)
    if len(found) != 1 or INSTALLED_LIBRARY not in found[0]:
        raise Failure(f"the README has {len(found)} python blocks naming {INSTALLED_LIBRARY}, wanted one")
    # Installed into ~/.local, not /usr: the same library under the scratch prefix.
    library = os.path.join(shell.environment["HOME"], ".local", "lib", "kvm4410sfp", "libsimvisa.so")
    script = os.path.join(shell.environment["HOME"], "script.py")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(found[0].replace(INSTALLED_LIBRARY, library))
    # Debian's python3, whose pyvisa (python3-pyvisa) the README names.
    printed = shell.run(f"/usr/bin/python3 {script}")
    if printed.strip() != "1":
        raise Failure(f"the pyvisa script printed {printed!r}, wanted 1")


def kvm4410ctl_in_the_build(shell, line):
    shell.run(line, "closed: 12 (Row 1:Col 2)")


# The README's code blocks, line by line in its order: what the test does with each. The first
# block is the run command (the start) and the test command (left out).
def table(readme):
    steps = [
        ("bash scripts/run.sh", "panel"),
        ("bash scripts/test.sh", "the test command itself"),
        ("bash scripts/run.sh -a TCPIP0::gateway::gpib0,9,14::INSTR", GATEWAY),
        ("SIMVISA_CONFIG=simvisa/examples/gateway.yaml bash scripts/run.sh", GATEWAY),
        ("kvm4410ctl discover --gpib 9 --save gateway", GATEWAY),
        ("kvm4410sfp", GATEWAY),
    ]
    steps += [(line, "kvm4410ctl's synopsis: each form runs installed, after Installing") for line in SYNOPSIS]
    steps += [
        ("kvm4410ctl discover [HOST...]         # VXI-11 instruments and the card behind a gateway (above)",
         "asks the network by broadcast"),
        ("cmake --build build --target kvm4410ctl", "run"),
        ("export SFP_VISA_LIBRARY=build/lib/libsimvisa.so SFP_DRIVER_LIBRARY=build/lib/libkvm4410_32.so", "export"),
        ("build/bin/kvm4410ctl close 12 && build/bin/kvm4410ctl show", kvm4410ctl_in_the_build),
        ("cmake --build build", "run"),
        ("cmake --install build --prefix ~/.local        # or: cd build && cpack -G DEB", installing),
    ]
    steps += [(line, NOT_A_COMMAND) for line in ("// labels for every card", "COL0[Input]", "ROW3[Load]",
                                                  "[VXI0::112]", "// only for the card at logical address 112",
                                                  "COL1[Scope]")]
    steps += [
        ("build/bin/kvm4410-sim --vxi11 127.0.0.1:0 --state relays.state &", "serving VXI-11"),
        ("bash scripts/run.sh -a TCPIP0::127.0.0.1::gpib0,9,14::INSTR", "panel, then the background ends"),
        ("build/bin/kvm4410-sim --state relays.state &", "listening on"),
        ("SIMVISA_CONFIG=simvisa/examples/simulator.yaml bash scripts/run.sh", "panel, then the background ends"),
        ("python", lambda shell, line: pyvisa_script(shell, readme)),
        ("[Paths]", NOT_A_COMMAND),
        ("visa library = /usr/lib/kvm4410sfp/libsimvisa.so", NOT_A_COMMAND),
        ("QT_LOGGING_RULES='sfp.*=true' bash scripts/run.sh", "panel"),
    ]
    return steps


def code_lines(readme):
    """Each line of the README's code blocks, in order; a python block is one line, "python"."""
    lines = []
    for language, body in re.findall(r"^```(\w*)\n(.*?)^```$", readme, re.M | re.S):
        if language == "python":
            lines.append("python")
        else:
            lines += [line.strip() for line in body.splitlines() if line.strip()]
    return lines


def check_table_covers(readme, steps):
    listed = [line for line, _ in steps]
    lines = code_lines(readme)
    missing = [line for line in lines if line not in listed]
    gone = [line for line in listed if line not in lines]
    if missing or gone:
        raise Failure("the table of tests/scripts/test_readme_commands.py is not the README's: "
                      f"lines it lacks {missing}, lines the README no longer has {gone}")
    if lines != listed:
        raise Failure(f"the README's code lines stand in another order than the table's:\n{lines}")


def ignore_builds(source):
    def ignore(folder, names):
        if os.path.abspath(folder) != source:
            return []
        return [name for name in names
                if name == ".git" or os.path.isfile(os.path.join(folder, name, "CMakeCache.txt"))]
    return ignore


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source = os.path.abspath(sys.argv[1])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as handle:
        readme = handle.read()
    steps = table(readme)
    with tempfile.TemporaryDirectory(prefix="sfp-readme-") as scratch:
        folder, home = os.path.join(scratch, "kvm4410sfp"), os.path.join(scratch, "home")
        shutil.copytree(source, folder, ignore=ignore_builds(source), symlinks=True)
        os.makedirs(home)
        shell = Shell(folder, home)
        done = []
        try:
            check_table_covers(readme, steps)
            for line, how in steps:
                if callable(how):
                    how(shell, line)
                elif how == "run":
                    shell.run(line)
                elif how == "export":
                    shell.export(line)
                elif how.startswith("panel"):
                    shell.panel(line)
                    shell.stop_background()
                elif line.endswith("&"):
                    shell.start_background(line, how)
                else:
                    print(f"not run: {line}: {how}")
                    continue
                done.append(line)
                print(f"ran: {line}")
        except Failure as failure:
            sys.exit(f"FAILED: {failure}")
        finally:
            for process in shell.background:
                process.kill()
                process.wait()
    print(f"{len(done)} of the README's commands ran in its order and did what it says")


if __name__ == "__main__":
    main()
