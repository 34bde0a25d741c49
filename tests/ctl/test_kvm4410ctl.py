#!/usr/bin/python3
"""kvm4410ctl against simvisa racks: one card, several cards, a card that refuses, a card that
times out, no card, no VISA. Each case checks the exit status, the output and what the card holds
afterwards, read from the card's state file (the relays as simvisa keeps them for every session).

The commands run again on a VISA library that has only what VISA cannot do without and a time-out
of its own that cannot be set (LIBLIMITEDVISA, tests/support/LimitedVisa.cpp).

Usage: test_kvm4410ctl.py KVM4410CTL LIBSIMVISA LIBDRIVER COMPLETION LIBLIMITEDVISA
"""

import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

CTL, SIMVISA, DRIVER, COMPLETION, LIMITED_VISA = sys.argv[1:6]

CARD = ("attributes: {{VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: {slot}, VI_ATTR_VXI_LA: {la}, "
        "VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2}}")


def card(la, slot=3, state="card.state", faults=""):
    text = f"  VXI0::{la}::INSTR:\n    device: card\n    state_file: {state}\n    " + CARD.format(slot=slot, la=la)
    return text + (f"\n    faults:\n      commands:\n{faults}" if faults else "") + "\n"


METER = """devices:
  meter:
    dialogues:
      - {q: "*IDN?", r: "ACME,METER,1,1.0"}
"""

RACKS = {
    "one": "resources:\n" + card(112),
    "several": "resources:\n" + card(112, state="a.state") + card(113, slot=4, state="b.state"),
    "refuses": "resources:\n" + card(112, faults="        '^ROUT:CLOS \\(@12\\)': {error: ['-222,\"Data out of range\"']}"),
    # The close reaches the card; the event status read after it never comes back.
    "times out": "resources:\n" + card(112, faults="        '^\\*ESR\\?': {timeout: true}"),
    # A card whose error queue never says "0".
    "endless errors": "resources:\n" + card(112, faults="        '^SYST:ERR\\?': {response: '-350,\"Queue overflow\"'}"),
    "fails its self test": "resources:\n" + card(112, faults="        '^\\*TST\\?': {response: '1'}"),
    # The card's session does not open in time: nothing reached it.
    "open times out": "resources:\n" + card(112).rstrip("\n") + "\n    faults:\n      viOpen: 0xBFFF0015\n",
    # A reset at the opening that times out: the card may have been reached.
    "reset times out": "resources:\n" + card(112, faults="        '^\\*RST': {timeout: true}"),
    "no card": METER + "resources:\n  GPIB0::9::INSTR:\n    device: meter\n",
    # Reads that answer a warning, as a library may for a session that did not open.
    "warns": "resources:\n" + card(112) + "    faults:\n      viGetAttribute: {VI_ATTR_SLOT: 0x3FFF0082, "
             "VI_ATTR_INTF_TYPE: 0x3FFF0082}\n",
    "unreadable": "resources: [\n",
}

OPEN = [[0] * 4 for _ in range(4)]


def pyvisa_environment(environment):
    """`environment` for a Python that loads the build's simvisa: in the sanitizers' build their
    run-time comes first, and Python's own allocations left at exit are not the library's."""
    preload = os.environ.get("SFP_SANITIZER_PRELOAD", "")
    return dict(environment, LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0") if preload else environment


def closed(*channels):
    relays = [[0] * 4 for _ in range(4)]
    for channel in channels:
        relays[channel // 10][channel % 10] = 1
    return relays


class Rack:
    """A rack description in a folder of its own, with the card's state files beside it."""

    def __init__(self, name):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "rack.yaml")
        with open(self.path, "w") as rack:
            rack.write("spec: \"1.1\"\n" + RACKS[name])

    def relays(self, state="card.state"):
        path = os.path.join(self.folder.name, state)
        if not os.path.exists(path):
            return OPEN
        with open(path) as lines:
            return [[int(c) for c in line.strip()] for line in lines if line.strip()]

    def set_relays(self, relays, state="card.state"):
        with open(os.path.join(self.folder.name, state), "w") as lines:
            lines.write("".join("".join(str(v) for v in row) + "\n" for row in relays))

    def run(self, *args, visa=SIMVISA, rack=None):
        # The limited library's own time-out: short, as the racks' time-outs are.
        env = dict(os.environ, SFP_VISA_LIBRARY=visa, SFP_DRIVER_LIBRARY=DRIVER,
                   SIMVISA_CONFIG=rack or self.path, LIMITED_VISA_TIMEOUT_MS="300")
        env.pop("SIMVISA_TRACE", None)
        return subprocess.run([CTL, *args], env=env, cwd=self.folder.name, capture_output=True, text=True,
                              timeout=60)


# rack, arguments, exit status, text in standard output (None: empty), text in standard error
# (None: empty; {visa} the VISA library's file), the relays afterwards; the card starts with every relay open unless BEFORE gives
# its relays.
BEFORE = {
    ("-r", "close", "00"): closed(33),
    ("reset",): closed(12, 21),
    ("-v", "reset"): closed(12),
    ("open", "12"): closed(12, 21),
    ("-v", "open", "Row 2:Col 1", "12"): closed(12, 21),
    ("open", "12", "99"): closed(12),
}
CASES = [
    ("one", ["list"], 0, "VXI0::112::INSTR\n", None, OPEN),
    ("one", ["-a", "VXI0::9::INSTR", "list"], 0, "VXI0::112::INSTR\n", None, OPEN),
    ("one", ["close", "12", "Row 2:Col 1"], 0, None, None, closed(12, 21)),
    ("one", ["-v", "close", "33"], 0, "closed 33 (Row 3:Col 3)\n", "VISA {visa}, ", closed(33)),
    ("one", ["-a", "vxi0::112::instr", "close", "03"], 0, None, None, closed(3)),
    ("one", ["-r", "close", "00"], 0, None, None, closed(0)),
    ("one", ["close", "12", "45"], 2, None, "\"45\" is no channel", OPEN),
    ("one", ["close", "Row 9:Col 1"], 2, None, "is no channel", OPEN),
    ("one", ["close"], 2, None, "close needs at least one channel", OPEN),
    ("one", ["show", "12"], 2, None, "show takes no argument", OPEN),
    ("one", [], 2, None, "no command given", OPEN),
    ("one", ["-x", "show"], 2, None, "unknown option -x", OPEN),
    ("one", ["--frob", "show"], 2, None, "unknown option --frob", OPEN),
    ("one", ["-a"], 2, None, "option -a needs a value", OPEN),
    ("one", ["frob"], 2, None, "unknown command \"frob\"", OPEN),
    ("one", ["--save", "close", "12"], 2, None, "--gpib, --wait and --save are options of discover, not of close", OPEN),
    ("one", ["reset"], 0, None, None, OPEN),
    ("one", ["-v", "reset"], 0, "reset: every relay open\n", "VISA {visa}, ", OPEN),
    ("one", ["open", "12"], 0, None, None, closed(21)),
    ("one", ["-v", "open", "Row 2:Col 1", "12"], 0, "opened 21 (Row 2:Col 1)\nopened 12 (Row 1:Col 2)\n", "VISA {visa}, ", OPEN),
    ("one", ["open", "12", "99"], 2, None, "\"99\" is no channel", closed(12)),
    ("one", ["errors"], 0, "no error\n", None, OPEN),
    ("one", ["selftest"], 0, "Self test passed.\n", None, OPEN),
    ("one", ["-a", "VXI0::9::INSTR", "show"], 3, None, "did not open", OPEN),
    ("several", ["list"], 0, "VXI0::112::INSTR\nVXI0::113::INSTR\n", None, OPEN),
    ("several", ["close", "12"], 2, None, "2 cards found; name one with -a:\n  VXI0::112::INSTR\n  VXI0::113::INSTR", OPEN),
    ("refuses", ["close", "12"], 1, None, "the card refused close 12 (Row 1:Col 2):\nkvm4410ctl:   -222 Data out of range", OPEN),
    ("refuses", ["close", "11", "12", "13"], 1, None, "refused close 12", closed(11)),
    ("times out", ["close", "12"], 1, None, "the outcome is unknown", closed(12)),
    ("fails its self test", ["selftest"], 1, "Self test failed.\n", None, OPEN),
    ("open times out", ["-a", "VXI0::112::INSTR", "close", "12"], 3, None, "the card at VXI0::112::INSTR did not open", OPEN),
    ("reset times out", ["-r", "close", "12"], 1, None, "the card at VXI0::112::INSTR did not open", OPEN),
    ("no card", ["show"], 3, None, "no card found", OPEN),
    ("no card", ["list"], 3, None, "no card found", OPEN),
    ("no card", ["-n", "list"], 0, "GPIB0::9::INSTR\n", None, OPEN),
]


class Commands(unittest.TestCase):
    def test_commands_against_racks(self):
        self.run_cases(SIMVISA)
        rack = Rack("one")
        result = rack.run("-v", "reset")
        self.assertIn(f"VISA {SIMVISA}, rack description {rack.path}\n", result.stderr)

    def test_commands_on_a_visa_library_with_only_what_visa_needs(self):
        self.run_cases(LIMITED_VISA)
        result = Rack("one").run("-v", "reset", visa=LIMITED_VISA)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("the card's time-out stays the VISA library's own: setting it to 2000 ms failed", result.stderr)
        self.assertIn(f"VISA {LIMITED_VISA}, with its own configuration\n", result.stderr)

    def run_cases(self, visa):
        for rack_name, args, status, out, err, after in CASES:
            with self.subTest(rack=rack_name, args=args, visa=visa):
                rack = Rack(rack_name)
                state = "a.state" if rack_name == "several" else "card.state"
                rack.set_relays(BEFORE.get(tuple(args), OPEN), state)
                result = rack.run(*args, visa=visa)
                self.assertEqual(result.returncode, status, result.stderr)
                if out is None:
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertIn(out, result.stdout)
                if err is None:
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertIn(err.format(visa=visa), result.stderr)
                self.assertEqual(rack.relays(state), after)

    def test_simvisas_own_messages_only_with_v(self):
        """A description that does not load, a state file that is none: simvisa's words for them
        reach standard error with -v alone, after the program's name."""
        unreadable = Rack("unreadable")
        bad_state = Rack("one")
        with open(os.path.join(bad_state.folder.name, "card.state"), "w") as state:
            state.write("not relays\n")
        for rack, status, said in ((unreadable, 3, "kvm4410ctl: simvisa: "), (bad_state, 0, "kvm4410ctl: kvm4410 card: ")):
            with self.subTest(said=said):
                quiet = rack.run("show")
                verbose = rack.run("-v", "show")
                self.assertEqual((quiet.returncode, verbose.returncode), (status, status), verbose.stderr)
                self.assertNotIn(said.split(": ")[1], quiet.stderr)
                self.assertIn(said, verbose.stderr)

    def test_a_card_named_among_several_is_the_one_that_changes(self):
        rack = Rack("several")
        result = rack.run("-a", "VXI0::113::INSTR", "close", "21")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rack.relays("b.state"), closed(21))
        self.assertEqual(rack.relays("a.state"), OPEN)

    def test_without_visa_nothing_is_found(self):
        for args in (["list"], ["show"], ["close", "12"]):
            with self.subTest(args=args):
                result = Rack("one").run(*args, visa="/nonexistent/libvisa.so")
                self.assertEqual(result.returncode, 3)
                self.assertIn("could not find VISA", result.stderr)
                self.assertEqual(result.stdout, "")

    def test_after_a_time_out_the_next_command_reports_what_the_card_holds(self):
        rack = Rack("times out")
        result = rack.run("close", "12")
        self.assertEqual(result.returncode, 1)
        self.assertIn("close 12 (Row 1:Col 2)", result.stderr)
        # The same card without the fault: the next command's report comes from the card.
        shown = rack.run("show", "--json", rack=self._plain_rack(rack))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(json.loads(shown.stdout)["relays"]["closed"], ["12"])

    def test_a_card_locked_by_another_session_refuses_and_keeps_its_relays(self):
        rack = Rack("one")
        script = ("import pyvisa, sys\n"
                  "from pyvisa.resources import MessageBasedResource\n"
                  "rm = pyvisa.ResourceManager(sys.argv[1])\n"
                  "card = rm.open_resource('VXI0::112::INSTR', resource_pyclass=MessageBasedResource)\n"
                  "card.lock_excl()\n"
                  "print('locked', flush=True)\n"
                  "sys.stdin.read()\n")
        env = pyvisa_environment(dict(os.environ, SIMVISA_CONFIG=rack.path))
        holder = subprocess.Popen([sys.executable, "-c", script, SIMVISA], env=env, cwd=rack.folder.name,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline(), "locked\n")
            result = rack.run("close", "12")
        finally:
            holder.communicate("", timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("close 12 (Row 1:Col 2) was refused: another session holds the card's lock, so nothing "
                      "reached the card", result.stderr)
        self.assertNotIn("unknown", result.stderr)
        self.assertEqual(rack.relays(), OPEN)

    @staticmethod
    def _plain_rack(rack):
        path = os.path.join(rack.folder.name, "plain.yaml")
        with open(path, "w") as plain:
            plain.write("spec: \"1.1\"\n" + RACKS["one"])
        return path


class Show(unittest.TestCase):
    LABELS = "COL0[Input]\nROW3[Load]\n[VXI0::112]\nCOL1[Scope]\n[VXI0::999]\nCOL2[Other]\n"

    def test_json_gives_the_cards_relays_labels_and_groups(self):
        rack = Rack("one")
        rack.set_relays(closed(12, 22, 30))
        with open(os.path.join(rack.folder.name, "rack.lbl"), "w") as labels:
            labels.write(self.LABELS)
        result = rack.run("-l", "rack.lbl", "show", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = json.loads(result.stdout)
        self.assertEqual(shown["resource"], "VXI0::112::INSTR")
        self.assertEqual((shown["identity"]["slot"], shown["identity"]["address"]), (3, 112))
        self.assertEqual(shown["labels"], {"columns": ["Input", "Scope", "Col 2", "Col 3"],
                                           "rows": ["Row 0", "Row 1", "Row 2", "Load"]})
        self.assertEqual(shown["relays"]["closed"], ["12", "22", "30"])
        self.assertEqual(shown["relays"]["matrix"], closed(12, 22, 30))
        self.assertEqual(shown["groups"], [{"group": 2, "rows": [1, 2], "columns": [2]},
                                           {"group": 4, "rows": [3], "columns": [0]}])

    def test_what_visa_does_not_tell_is_unknown(self):
        rack = Rack("warns")
        shown = rack.run("-a", "VXI0::112::INSTR", "show", "--json")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        identity = json.loads(shown.stdout)["identity"]
        self.assertEqual((identity["slot"], identity["address"], identity["interfaceType"]), (None, 112, None))
        pictured = rack.run("-a", "VXI0::112::INSTR", "show")
        self.assertEqual(pictured.stdout.splitlines()[0], "VXI0::112::INSTR (slot unknown, address 112; firmware 1.0)")
        self.assertEqual(json.loads(Rack("one").run("show", "--json").stdout)["identity"]["interfaceType"], 2)

    def test_the_picture_names_lines_by_their_labels_and_channels_by_labels_close_them(self):
        rack = Rack("one")
        with open(os.path.join(rack.folder.name, "kvm4410.lbl"), "w") as labels:
            labels.write(self.LABELS)
        self.assertEqual(rack.run("close", "Load:Scope").returncode, 0)
        self.assertEqual(rack.relays(), closed(31))
        result = rack.run("show")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[1:], [
            "         Input   Scope   Col 2   Col 3",
            "Row 0    .       .       .       .",
            "Row 1    .       .       .       .",
            "Row 2    .       .       .       .",
            "Load     .       X       .       .",
            "closed: 31 (Load:Scope)",
            "group 4: Load, Scope",
        ])

    def test_list_and_errors_in_json(self):
        rack = Rack("several")
        self.assertEqual(json.loads(rack.run("list", "--json").stdout),
                         {"resources": ["VXI0::112::INSTR", "VXI0::113::INSTR"]})
        self.assertEqual(json.loads(Rack("one").run("errors", "--json").stdout), {"errors": []})
        # A queue that never ends is read to a bound, and the command says it did not end.
        result = Rack("endless errors").run("errors", "--json")
        self.assertEqual(result.returncode, 1)
        self.assertIn("the error queue did not end", result.stderr)
        self.assertEqual(json.loads(result.stdout)["errors"], [{"code": -350, "message": "Queue overflow"}] * 100)
        self.assertEqual(json.loads(Rack("one").run("selftest", "--json").stdout),
                         {"result": 0, "message": "Self test passed."})

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def bash_words(line):
    """COMP_WORDS and COMP_CWORD as bash makes them for a line typed up to the cursor: words end at
    blanks, and a run of colons (in COMP_WORDBREAKS) is a word of its own."""
    words = []
    for word in line.split():
        words += [part for part in re.split(r"(:+)", word) if part]
    if not line or line[-1].isspace() or line.endswith(":"):
        words.append("")
    return words, len(words) - 1


class Completion(unittest.TestCase):
    """The bash completion, as bash calls it for the line typed so far, with Debian's
    bash-completion loaded and without it."""

    COMMANDS = ["list", "show", "close", "open", "reset", "selftest", "errors", "discover"]
    CASES = [
        ("kvm4410ctl ", COMMANDS),
        ("kvm4410ctl d", ["discover"]),
        ("kvm4410ctl --s", ["--save"]),
        ("kvm4410ctl --gpib 9 s", ["show", "selftest"]),
        ("kvm4410ctl discover localhos", ["localhost"]),
        ("kvm4410ctl s", ["show", "selftest"]),
        ("kvm4410ctl --j", ["--json"]),
        ("kvm4410ctl -v close 1", ["10", "11", "12", "13"]),
        ("kvm4410ctl close ", [f"{row}{column}" for row in range(4) for column in range(4)]),
        ("kvm4410ctl -a VXI0::113::INSTR open 3", ["30", "31", "32", "33"]),
        ("kvm4410ctl show ", []),
        ("kvm4410ctl -a ", ["VXI0::112::INSTR", "VXI0::113::INSTR"]),
        # Bash puts the candidate in place of what follows the last colon.
        ("kvm4410ctl -a VXI0::11", ["112::INSTR", "113::INSTR"]),
        ("kvm4410ctl -a VXI0::", ["112::INSTR", "113::INSTR"]),
        ("kvm4410ctl -a VXI0::112::INSTR ", COMMANDS),
    ]

    def complete(self, line, loaded):
        words, cword = bash_words(line)
        quoted = " ".join(shlex.quote(word) for word in words)
        script = (f"{'source ' + BASH_COMPLETION + '; ' if loaded else ''}source {COMPLETION}; "
                  f"COMP_LINE={shlex.quote(line)}; COMP_POINT=${{#COMP_LINE}}; COMP_WORDS=({quoted}); "
                  f"COMP_CWORD={cword}; _kvm4410ctl; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        folder = os.path.dirname(CTL)
        rack = Rack("several")
        env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"], SFP_VISA_LIBRARY=SIMVISA,
                   SFP_DRIVER_LIBRARY=DRIVER, SIMVISA_CONFIG=rack.path)
        done = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "", "the completion says nothing on the terminal")
        return [word for word in done.stdout.split("\n") if word]

    def check_cases(self, loaded):
        for line, wanted in self.CASES:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line, loaded), wanted)

    def test_without_bash_completion(self):
        self.check_cases(loaded=False)

    def test_with_bash_completion_loaded(self):
        if not os.path.exists(BASH_COMPLETION):
            self.skipTest("bash-completion is not installed (bash scripts/setup.sh installs it)")
        self.check_cases(loaded=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
