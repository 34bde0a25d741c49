#!/usr/bin/python3 -B
"""The Debian package as a user's machine gets it: unpacked into a scratch root (dpkg -x), its
files where a desktop and a developer look for them, and the installed program started under a
private X server from its desktop entries' command lines, with nothing in the environment that
points at the build:
- the simulated-card entry comes up as a live panel, with the driver and simvisa from the
  installed library folder, and Help Contents shows the installed help file;
- the main entry, on a machine without a system VISA, says so and comes up non-live, and with a
  rack description of the user's own comes up live on the card it describes, through the bundled
  simvisa, as the installed kvm4410ctl finds it;
- SFP_DRIVER_LIBRARY still overrides the installed driver.

Usage: test_installed_package.py PACKAGE-FOLDER VERSION
Exits with 77 (skipped) when Xvfb or xdotool is not installed.
"""

import configparser
import ctypes
import ctypes.util
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "realwindow"))

from package_file import package_file  # noqa: E402
from panel_driver import Panel, live_lamp_pixels, shows_row_1_closed  # noqa: E402
from xsession import SessionError, expect, run_checks  # noqa: E402

PREFIX = "usr"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
INSTALLED_FILES = [
    "bin/kvm4410sfp", "bin/kvm4410sfp-sim", "bin/kvm4410-sim", "bin/kvm4410ctl",
    "share/bash-completion/completions/kvm4410ctl", "share/man/man1/kvm4410ctl.1.gz",
    "lib/kvm4410sfp/libkvm4410_32.so", "lib/kvm4410sfp/libsimvisa.so",
    "lib/kvm4410sfp/libsimvisa_vxi11.so",
    "share/kvm4410sfp/kvm4410.hlp", "share/kvm4410sfp/default.yaml", "share/kvm4410sfp/kvm4410.lbl",
    "share/applications/kvm4410sfp.desktop", "share/applications/kvm4410sfp-sim.desktop",
    "share/doc/kvm4410sfp/README.md", "share/doc/kvm4410sfp/docs/panel.png",
    "share/doc/kvm4410sfp/driver/README.md", "share/doc/kvm4410sfp/simvisa/README.md",
    "share/doc/kvm4410sfp/simvisa/examples/simulator.yaml", "share/doc/kvm4410sfp/simvisa/examples/gateway.yaml",
    "share/doc/kvm4410sfp/simvisa/examples/pyvisa-testsuite.yaml",
    "share/man/man1/kvm4410sfp.1.gz", "share/man/man1/kvm4410sfp-sim.1.gz", "share/man/man1/kvm4410-sim.1.gz",
] + [f"share/icons/hicolor/{size}x{size}/apps/kvm4410sfp.png" for size in ICON_SIZES]
# What a user of the installed package reads as commands to type: these name installed programs and
# files, never the build's or the checkout's.
INSTALLED_EXAMPLES = [
    "share/doc/kvm4410sfp/simvisa/examples/simulator.yaml", "share/doc/kvm4410sfp/simvisa/examples/gateway.yaml",
    "share/doc/kvm4410sfp/simvisa/examples/pyvisa-testsuite.yaml",
    "share/man/man1/kvm4410ctl.1.gz",
    "share/man/man1/kvm4410sfp.1.gz", "share/man/man1/kvm4410sfp-sim.1.gz", "share/man/man1/kvm4410-sim.1.gz",
]
# A path into the checkout or the build: build/bin/..., scripts/run.sh, simvisa/examples/...
CHECKOUT_PATH = re.compile(r"(?<![/\w])(?:build|scripts|simvisa)/\S*")
KEYWORDS = {"relay", "switch", "matrix", "VXI", "VISA", "instrument"}

LAMP_PIXELS = 50
# The crosspoint on row 1 that the restart test closes.
RELAY_COLUMN = 2
NO_VISA = "Could not find VISA.DLL.  Creating non live panel."
NO_DRIVER = "Could not find the instrument driver dll.  Creating non live panel."


def png_size(path):
    with open(path, "rb") as picture:
        header = picture.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        raise SessionError(f"{path} is no PNG picture")
    return struct.unpack(">II", header[16:24])


def check_layout(usr):
    missing = [name for name in INSTALLED_FILES if not os.path.isfile(os.path.join(usr, name))]
    if missing:
        raise SessionError("not installed: " + ", ".join(missing))
    for size in ICON_SIZES:
        expect(f"the {size} x {size} icon's size",
               png_size(os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/kvm4410sfp.png")), (size, size))
    for name in INSTALLED_EXAMPLES:
        path = os.path.join(usr, name)
        with (gzip.open(path, "rt") if name.endswith(".gz") else open(path)) as example:
            text = example.read()
        named = CHECKOUT_PATH.findall(text)
        if named:
            raise SessionError(f"{name} names the checkout's {', '.join(named)}")
    check_simulator_address(usr)


def check_simulator_address(usr):
    """The installed example describes the card where the installed simulator listens by default."""
    with open(os.path.join(usr, "share/doc/kvm4410sfp/simvisa/examples/simulator.yaml")) as example:
        described = re.findall(r"^ +tcp: (\S+)", example.read(), re.M)
    shown = subprocess.run([os.path.join(usr, "bin", "kvm4410-sim"), "--help"], stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=30)
    default = re.findall(r"--listen defaults to (\S+)", shown.stderr)
    expect("the address that simulator.yaml describes, and kvm4410-sim's default", described, default)
    if len(default) != 1:
        raise SessionError(f"kvm4410-sim --help names no default address: {shown.stderr!r}")
    page = subprocess.run(["zcat", os.path.join(usr, "share/man/man1/kvm4410-sim.1.gz")], capture_output=True,
                          text=True, timeout=30, check=True)
    if f"default {default[0]}" not in page.stdout:
        raise SessionError(f"kvm4410-sim's manual page does not give its default {default[0]}")


def entry_command(usr, entry):
    """The program that a desktop entry's Exec line starts, found on the installed bin folder."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(usr, "share/applications", entry))
    fields = parser["Desktop Entry"]
    expect(f"{entry}'s icon", fields["Icon"], "kvm4410sfp")
    missing = KEYWORDS - set(fields.get("Keywords", "").split(";"))
    if missing:
        raise SessionError(f"{entry}'s Keywords lack {', '.join(sorted(missing))}")
    command = fields["Exec"].split()
    program = shutil.which(command[0], path=os.path.join(usr, "bin"))
    if program is None:
        raise SessionError(f"{entry} starts {command[0]!r}, which the package does not install in bin")
    return [program, *command[1:]]


def clean_environment(scratch):
    """The caller's variables less those that would lead the program to the build, with a state
    folder and a home of the test's own, and the logs the checks read."""
    for name in list(os.environ):
        if name.startswith(("SFP_", "SIMVISA_")):
            del os.environ[name]
    return {"HOME": scratch, "XDG_STATE_HOME": os.path.join(scratch, "state"),
            "QT_LOGGING_RULES": "sfp.framework=true;sfp.messagebox=true"}


def system_has_visa():
    """Whether the installed panel would find a VISA library: libvisa.so, or a versioned one that
    the loader's cache lists (ctypes looks those up as the panel does)."""
    for name in ("libvisa.so", ctypes.util.find_library("visa")):
        try:
            if name:
                ctypes.CDLL(name)
                return True
        except OSError:
            pass
    return False


def run_simulated_card(session, usr, environment, checks):
    command = entry_command(usr, "kvm4410sfp-sim.desktop")
    panel = Panel(session, command, environment)
    panel.wait_for_panel()
    rectangle, opened, (columns, rows) = panel.wait_for_matrix()
    lamp = live_lamp_pixels(opened, rectangle)
    if lamp < LAMP_PIXELS:
        raise SessionError(f"the Active lamp shows {lamp} green pixels: the panel is not live")
    library_folder = os.path.join(usr, "lib", "kvm4410sfp")
    for name, file in (("VISA32.DLL", "libsimvisa.so"), ("kvm4410_32.dll", "libkvm4410_32.so")):
        loaded = f"LoadLibrary {name} loaded {os.path.join(library_folder, file)}"
        panel.until(f"the log line {loaded!r}", lambda: loaded in panel.program.output())
    checks.append("the simulated-card entry came up live on the installed driver and simvisa")

    # A relay closed in this run, to be found closed at the start of the next.
    x, y = columns[RELAY_COLUMN], rows[1]
    if not shows_row_1_closed(panel.toggle(x, y, opened), x, y):
        raise SessionError(f"a click on crosspoint 1{RELAY_COLUMN} did not close it")

    # Help, Help Contents through the mnemonics: the program starts in a folder without the file.
    # Its window may cover the panel: nothing is clicked after it.
    session.xdotool("windowfocus", "--sync", str(panel.main))
    session.key("alt+h")
    session.key("h")
    shown = f"help: showing {os.path.join(usr, 'share', 'kvm4410sfp', 'kvm4410.hlp')}"
    panel.until("the installed help file to show", lambda: shown in panel.program.output())
    panel.until("the help viewer's window", lambda: session.visible_windows("--name", "^KV M4410 soft front panel$"))
    checks.append("Help Contents showed the installed help file")
    expect("the exit status after System, Exit", panel.exit_by_menu(), 0)

    # The simulated card keeps its relays in the user's state folder.
    again = Panel(session, command, environment)
    again.wait_for_panel()
    again.until(f"crosspoint 1{RELAY_COLUMN} to show closed after the restart",
                lambda: shows_row_1_closed(session.screenshot(), x, y))
    state = os.path.join(environment["XDG_STATE_HOME"], "kvm4410sfp", "relays.state")
    if not os.path.isfile(state):
        raise SessionError(f"the simulated card kept its relays elsewhere than {state}")
    expect("the exit status after System, Exit", again.exit_by_menu(), 0)
    checks.append("a relay closed in one run showed closed in the next")


def run_ctl(usr, environment, checks):
    """The installed kvm4410ctl on the installed driver and simvisa finds the card that the panel
    left with its relay of row 1, column RELAY_COLUMN closed, and changes it."""
    ctl_environment = {**os.environ, **environment,
                       "SFP_VISA_LIBRARY": os.path.join(usr, "lib", "kvm4410sfp", "libsimvisa.so")}

    def ctl(*args):
        done = subprocess.run([os.path.join(usr, "bin", "kvm4410ctl"), *args], env=ctl_environment,
                              capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise SessionError(f"kvm4410ctl {' '.join(args)} exited {done.returncode}: {done.stderr!r}")
        return done.stdout

    expect("the cards that the installed kvm4410ctl lists", ctl("list"), "VXI0::112::INSTR\n")
    expect("the relays that kvm4410ctl reads after the panel's run",
           json.loads(ctl("show", "--json"))["relays"]["closed"], [f"1{RELAY_COLUMN}"])
    ctl("close", "21")
    expect("the relays after kvm4410ctl close 21", json.loads(ctl("show", "--json"))["relays"]["closed"],
           [f"1{RELAY_COLUMN}", "21"])
    ctl("reset")
    checks.append("the installed kvm4410ctl read the panel's relay and changed the card on the installed driver")


def run_with_message(session, command, environment, message):
    panel = Panel(session, command, environment)
    panel.wait_for_box()
    panel.until(f"the message {message!r}", lambda: message in panel.program.output())
    panel.dismiss_box()
    rectangle, image, _ = panel.wait_for_matrix()
    expect("green pixels of the Active lamp on a non-live panel", live_lamp_pixels(image, rectangle), 0)
    expect("the exit status after System, Exit", panel.exit_by_menu(), 0)


USER_RACK = """resources:
  VXI0::48::INSTR:
    device: card
    state_file: mine.state
    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 5, VI_ATTR_VXI_LA: 48, VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2}
"""


def run_user_rack(session, usr, scratch, environment, checks):
    """The main entry and kvm4410ctl without a system VISA, with the user's rack description in
    XDG_CONFIG_HOME: the bundled simvisa with that description alone."""
    folder = os.path.join(scratch, "config", "kvm4410sfp")
    os.makedirs(folder)
    rack = os.path.join(folder, "rack.yaml")
    with open(rack, "w") as description:
        description.write(USER_RACK)
    user = {**environment, "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
            "QT_LOGGING_RULES": environment["QT_LOGGING_RULES"] + ";sfp.connect=true"}
    panel = Panel(session, entry_command(usr, "kvm4410sfp.desktop"), user)
    panel.wait_for_panel()
    rectangle, opened, (columns, rows) = panel.wait_for_matrix()
    lamp = live_lamp_pixels(opened, rectangle)
    if lamp < LAMP_PIXELS:
        raise SessionError(f"the Active lamp shows {lamp} green pixels: the main entry is not live on {rack}")
    simvisa = os.path.join(usr, "lib", "kvm4410sfp", "libsimvisa.so")
    said = f"VISA {simvisa} (the bundled simvisa: no system VISA loaded), rack description {rack}"
    panel.until(f"the log line {said!r}", lambda: said in panel.program.output())
    x, y = columns[RELAY_COLUMN], rows[1]
    if not shows_row_1_closed(panel.toggle(x, y, opened), x, y):
        raise SessionError(f"a click on crosspoint 1{RELAY_COLUMN} did not close it")
    expect("the exit status after System, Exit", panel.exit_by_menu(), 0)
    with open(os.path.join(folder, "mine.state")) as state:
        expect("the relays of the user's card", state.read().splitlines()[1], "0" * RELAY_COLUMN + "1" +
               "0" * (3 - RELAY_COLUMN))
    listed = subprocess.run([os.path.join(usr, "bin", "kvm4410ctl"), "list"], env={**os.environ, **user},
                            capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    expect("the cards that kvm4410ctl lists from the user's rack description", listed.stdout, "VXI0::48::INSTR\n")
    checks.append("the main entry without a system VISA came up live on the card of the user's rack description")


def check_package(session, usr, scratch, checks):
    check_layout(usr)
    checks.append("every file where it belongs, icons in their sizes, examples that name installed commands")
    environment = clean_environment(scratch)
    run_simulated_card(session, usr, environment, checks)
    run_ctl(usr, environment, checks)
    if system_has_visa():
        checks.append("(this machine has a system VISA: the start without one was not tried)")
    else:
        run_with_message(session, entry_command(usr, "kvm4410sfp.desktop"), environment, NO_VISA)
        checks.append("the main entry without a system VISA said so and came up non-live")
        run_user_rack(session, usr, scratch, environment, checks)
    missing_driver = {**environment, "SFP_DRIVER_LIBRARY": os.path.join(scratch, "no-driver", "libkvm4410_32.so")}
    run_with_message(session, entry_command(usr, "kvm4410sfp-sim.desktop"), missing_driver, NO_DRIVER)
    checks.append("SFP_DRIVER_LIBRARY overrode the installed driver")


def drive(session, arguments, checks):
    package = package_file(*arguments)
    # kvm4410ctl's completion is a file that bash-completion loads when its command is typed.
    recommends = subprocess.run(["dpkg-deb", "-f", package, "Recommends"], capture_output=True, text=True,
                                check=True, timeout=60).stdout.strip()
    expect("the package's recommendations", recommends, "bash-completion")
    checks.append("recommends bash-completion, which loads kvm4410ctl's completion")
    with tempfile.TemporaryDirectory(prefix="sfp-package-") as scratch:
        root = os.path.join(scratch, "root")
        subprocess.run(["dpkg", "-x", package, root], check=True, timeout=60)
        check_package(session, os.path.join(root, PREFIX), scratch, checks)


if __name__ == "__main__":
    run_checks("installed package", 2, __doc__, drive)
