#!/usr/bin/python3
"""kvm4410ctl discover against kvm4410-sim over VXI-11, in network namespaces of the test's own
(tests/support/netns.py: a portmapper on the namespace's loopback): a host named, and a broadcast
over a veth pair to a second namespace, which never leaves the two. Then --save, and the panel's
search (kvm4410ctl list, with no SFP_VISA_LIBRARY, from a layout as installed) finds the card in
the user's rack description and reaches it.

Usage: test_discover.py KVM4410CTL KVM4410_SIM LIB_DIR LIBRARY_DIR_FROM_PROGRAM
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import vxi11_gateway  # noqa: E402

CTL, SIMULATOR, LIB_DIR, LIBRARY_DIR_FROM_PROGRAM = sys.argv[1:5]
SIMVISA = os.path.join(LIB_DIR, "libsimvisa.so")
CARD_IDENTITY = "KV,M4410,0,1.0"
# The addresses of the veth pair: this namespace's end and the other's.
HERE, THERE, PEER = "192.0.2.1", "192.0.2.2", "sfp-discover"


def base_environment(**extra):
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith(("SFP_", "SIMVISA_"))}
    environment.update(extra)
    return environment


class Simulator:
    def __init__(self, address):
        self.process = subprocess.Popen([SIMULATOR, "--vxi11", f"{address}:0"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "serving VXI-11" not in line:
            raise RuntimeError(f"kvm4410-sim did not start: {line!r} {self.process.stderr.read()!r}")

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=10)


def ctl(*args, environment, prefix=()):
    return subprocess.run([*prefix, CTL, *args], env=environment, capture_output=True, text=True, timeout=120,
                          stdin=subprocess.DEVNULL)


class SimulatorOnLoopback(unittest.TestCase):
    """kvm4410-sim on this namespace's 127.0.0.1, registered with its portmapper; a folder and
    an I/O trace for each test."""

    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator("127.0.0.1")

    @classmethod
    def tearDownClass(cls):
        cls.simulator.stop()

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.trace = os.path.join(self.folder.name, "trace")
        self.environment = base_environment(SFP_VISA_LIBRARY=SIMVISA, SIMVISA_TRACE=self.trace,
                                            XDG_CONFIG_HOME=os.path.join(self.folder.name, "config"))

    def tearDown(self):
        self.folder.cleanup()

    def writes(self):
        with open(self.trace) as trace:
            return {line.split(", ")[1] for line in trace if line.startswith("viWrite(")}


class DiscoverByHost(SimulatorOnLoopback):
    def test_the_host_named_its_instrument_and_the_card_behind_the_primary_address(self):
        done = ctl("--gpib", "9", "discover", "127.0.0.1", environment=self.environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertIn(f'127.0.0.1: TCPIP0::127.0.0.1::inst0::INSTR "{CARD_IDENTITY}"', lines)
        self.assertIn(f'127.0.0.1: card at GPIB 9,14 (logical address 112): '
                      f'TCPIP0::127.0.0.1::gpib0,9,14::INSTR "{CARD_IDENTITY}"', lines)
        self.assertEqual([line for line in lines if "card at" in line][1:], [], "one card only")
        self.assertEqual(self.writes(), {'"*IDN?\\n"'}, "nothing but *IDN? is written to what is probed")

    def test_json_and_without_gpib_the_primaries_that_do_not_answer_are_left_out(self):
        done = ctl("--json", "discover", "127.0.0.1", environment=self.environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        found = json.loads(done.stdout)
        self.assertEqual(found["hosts"][0]["host"], "127.0.0.1")
        self.assertEqual(found["hosts"][0]["identity"], CARD_IDENTITY)
        self.assertEqual(found["hosts"][0]["gpib"], [], "kvm4410-sim answers no primary address alone")
        self.assertNotIn("saved", found)

    def test_a_host_without_a_vxi11_server_is_reported_and_nothing_is_found(self):
        # The namespace's portmapper answers on 127.0.0.2 too; the simulator does not.
        done = ctl("discover", "127.0.0.2", environment=self.environment)
        self.assertEqual(done.returncode, 3, done.stdout + done.stderr)
        named = ctl("--gpib", "9", "discover", "127.0.0.2", environment=self.environment)
        self.assertEqual(named.returncode, 3, "a primary named by --gpib that does not answer is no find")
        self.assertIn("127.0.0.2: GPIB 9: TCPIP0::127.0.0.2::gpib0,9::INSTR did not open", named.stdout)
        self.assertRegex(done.stdout, r"^127\.0\.0\.2: TCPIP0::127\.0\.0\.2::inst0::INSTR did not open: "
                                      r"127\.0\.0\.2 port \d+: the connection is refused \(0xBFFF0011\)\n$")
        self.assertEqual(done.stderr, "kvm4410ctl: nothing answered\n",
                         "simvisa's line for each probe that fails is in the report, not on standard error")

    def test_show_gives_the_address_that_the_gateways_name_gives(self):
        environment = dict(self.environment, SFP_DRIVER_LIBRARY=os.path.join(LIB_DIR, "libkvm4410_32.so"))
        resource = "TCPIP0::127.0.0.1::gpib0,9,14::INSTR"
        shown = ctl("-a", resource, "show", environment=environment)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stdout.splitlines()[0],
                         f"{resource} (GPIB address 9,14, logical address 112; firmware 1.0)")
        identity = json.loads(ctl("-a", resource, "show", "--json", environment=environment).stdout)["identity"]
        self.assertEqual((identity["slot"], identity["address"], identity["gpib"]),
                         (None, 112, {"primary": 9, "secondary": 14}))

    def test_a_wrong_command_line_says_what_is_wrong(self):
        for args, said in ((["--gpib", "31", "discover"], "--gpib wants a primary address from 0 to 30"),
                           (["--wait", "0", "discover"], "--wait wants milliseconds"),
                           (["discover", "host\"name"], "is no host name or address"),
                           (["discover", "a::b"], "is no host name or address")):
            with self.subTest(args=args):
                done = ctl(*args, environment=self.environment)
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr)

    def test_save_adds_the_card_once_and_the_search_finds_it_without_sfp_visa_library(self):
        rack = os.path.join(self.folder.name, "config", "kvm4410sfp", "rack.yaml")
        done = ctl("--gpib", "9", "--save", "discover", "127.0.0.1", environment=self.environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"saved GPIB-VXI0::112::INSTR to {rack}", done.stdout)
        again = ctl("--gpib", "9", "--save", "--json", "discover", "127.0.0.1", environment=self.environment)
        self.assertEqual(json.loads(again.stdout)["saved"],
                         {"file": rack, "written": [], "present": ["GPIB-VXI0::112::INSTR"]})
        with open(rack) as description:
            self.assertEqual(description.read().count("gpib0,9,14"), 1)

        # As installed: the program, and the driver and simvisa in its private library folder.
        installed = os.path.join(self.folder.name, "usr")
        library_folder = os.path.normpath(os.path.join(installed, "bin", LIBRARY_DIR_FROM_PROGRAM))
        os.makedirs(library_folder)
        os.makedirs(os.path.join(installed, "bin"), exist_ok=True)
        shutil.copy(CTL, os.path.join(installed, "bin"))
        for library in ("libsimvisa.so", "libsimvisa_vxi11.so", "libkvm4410_32.so"):
            shutil.copy(os.path.join(LIB_DIR, library), library_folder)
        user = base_environment(XDG_CONFIG_HOME=os.path.join(self.folder.name, "config"),
                                XDG_STATE_HOME=os.path.join(self.folder.name, "state"))
        installed_ctl = os.path.join(installed, "bin", "kvm4410ctl")
        listed = subprocess.run([installed_ctl, "-v", "list"], env=user, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual((listed.returncode, listed.stdout), (0, "GPIB-VXI0::112::INSTR\n"), listed.stderr)
        self.assertIn(f"VISA {os.path.join(library_folder, 'libsimvisa.so')} (the bundled simvisa: no system VISA "
                      f"loaded), rack description {rack}", listed.stderr)
        shown = subprocess.run([installed_ctl, "show", "--json"], env=user, capture_output=True, text=True,
                               timeout=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(json.loads(shown.stdout)["resource"], "GPIB-VXI0::112::INSTR")


METER = 'devices:\n  meter:\n    dialogues:\n      - {q: "*IDN?", r: "ACME,METER,1,1.0"}\n'


class SaveIntoADescription(SimulatorOnLoopback):
    """--save into descriptions that the user wrote: what was there stays, comments included, and
    simvisa reads the result."""

    # What the file held, what the search then lists (None: --save refuses and leaves the file).
    CASES = [
        ("# my rack\nresources:\n  GPIB0::3::INSTR:\n    device: meter\n" + METER,
         ["GPIB0::3::INSTR", "GPIB-VXI0::112::INSTR"]),
        (METER + "resources:\n    GPIB0::3::INSTR:  # four spaces\n        device: meter\n",
         ["GPIB0::3::INSTR", "GPIB-VXI0::112::INSTR"]),
        (METER, ["GPIB-VXI0::112::INSTR"]),
        ("resources:\n  GPIB-VXI0::112::INSTR:\n    device: card\n",
         ["GPIB-VXI0::112::INSTR", "GPIB-VXI1::112::INSTR"]),
        ("resources: {GPIB0::3::INSTR: {device: meter}}\n" + METER, None),
    ]

    def test_what_was_there_stays_and_the_result_loads(self):
        for before, listed in self.CASES:
            with self.subTest(before=before):
                rack = os.path.join(self.folder.name, "mine.yaml")
                with open(rack, "w") as description:
                    description.write(before)
                environment = dict(self.environment, SIMVISA_CONFIG=rack)
                done = ctl("--gpib", "9", "--save", "discover", "127.0.0.1", environment=environment)
                with open(rack) as description:
                    after = description.read()
                if listed is None:
                    self.assertEqual(done.returncode, 1)
                    self.assertIn(f"--save: {rack} was left as it was", done.stderr)
                    self.assertEqual(after, before)
                    continue
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(all(line in after.splitlines() for line in before.splitlines()), after)
                found = ctl("-n", "list", environment=dict(environment, SFP_DRIVER_LIBRARY=os.path.join(
                    LIB_DIR, "libkvm4410_32.so")))
                self.assertEqual(found.stdout.split(), listed, found.stderr + after)


class ThroughALowerCaseGateway(unittest.TestCase):
    """A gateway as most are (tests/support/vxi11_gateway.py): device names only as written, in lower
    case, no inst0, and a device at the command module's primary address 9 (the card's raw socket
    behind it answers *IDN? for it) beside the card at 9,14."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.card = subprocess.Popen([SIMULATOR, "--listen", "127.0.0.1:0", "--state",
                                     os.path.join(cls.folder.name, "card.state")],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        card_port = int(cls.card.stdout.readline().rsplit(":", 1)[1])
        cls.gateway, _ = vxi11_gateway.start(card_port, register=True, devices=["gpib0,9", "gpib0,9,14"])
        cls.environment = base_environment(SFP_VISA_LIBRARY=SIMVISA,
                                           SFP_DRIVER_LIBRARY=os.path.join(LIB_DIR, "libkvm4410_32.so"),
                                           XDG_CONFIG_HOME=os.path.join(cls.folder.name, "config"))

    @classmethod
    def tearDownClass(cls):
        for process in (cls.gateway, cls.card):
            process.terminate()
            process.wait()
        cls.folder.cleanup()

    def test_discover_finds_the_card_behind_the_primary_that_answers(self):
        done = ctl("discover", "127.0.0.1", environment=self.environment)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertTrue(lines[0].startswith("127.0.0.1: TCPIP0::127.0.0.1::inst0::INSTR did not open"), lines)
        self.assertEqual([line.split(": ")[1] for line in lines[1:]],
                         ["GPIB 9", "card at GPIB 9,14 (logical address 112)"])

    def test_the_card_is_reached_by_its_name_in_either_case(self):
        for resource in ("TCPIP0::127.0.0.1::gpib0,9,14::INSTR", "TCPIP0::127.0.0.1::GPIB0,9,14::INSTR"):
            with self.subTest(resource=resource):
                done = ctl("-a", resource, "close", "21", environment=self.environment)
                self.assertEqual(done.returncode, 0, done.stderr)
                shown = ctl("-a", resource, "show", "--json", environment=self.environment)
                self.assertEqual(json.loads(shown.stdout)["relays"]["closed"], ["21"], shown.stderr)
                self.assertEqual(ctl("-a", resource, "reset", environment=self.environment).returncode, 0)

    def test_a_device_the_gateway_lacks_is_said_in_one_line_and_exits_3(self):
        done = ctl("-a", "TCPIP0::127.0.0.1::gpib0,3::INSTR", "show", environment=self.environment)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.count('the device name "gpib0,3" is refused (VXI-11 error 3: device not '
                                           'accessible)'), 1, done.stderr)


def udp_datagrams_received():
    """The UDP datagrams that this namespace has taken in (IPv4), from the kernel's counters."""
    with open("/proc/net/snmp") as counters:
        udp = [line.split() for line in counters if line.startswith("Udp:")]
    return int(udp[1][udp[0].index("InDatagrams")])


def ip(*args, namespace=None):
    subprocess.run(["ip", *(["-n", namespace] if namespace else []), *args], check=True, timeout=30)


class DiscoverByBroadcast(unittest.TestCase):
    """The other namespace asks by broadcast; this one's portmapper answers from its veth end."""

    @classmethod
    def setUpClass(cls):
        ip("netns", "add", PEER)
        ip("link", "add", "sfp-here", "type", "veth", "peer", "name", "sfp-there", "netns", PEER)
        ip("addr", "add", f"{HERE}/24", "broadcast", "+", "dev", "sfp-here")
        ip("link", "set", "sfp-here", "up")
        ip("addr", "add", f"{THERE}/24", "broadcast", "+", "dev", "sfp-there", namespace=PEER)
        ip("link", "set", "sfp-there", "up", namespace=PEER)
        ip("link", "set", "lo", "up", namespace=PEER)
        cls.simulator = Simulator("0.0.0.0")

    @classmethod
    def tearDownClass(cls):
        cls.simulator.stop()
        ip("netns", "delete", PEER)

    def run_there(self, *command, **extra):
        return subprocess.run(["ip", "netns", "exec", PEER, *command], env=base_environment(**extra),
                              capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)

    def test_discover_without_hosts_finds_the_host_that_answers_the_broadcast(self):
        done = self.run_there(CTL, "--gpib", "9", "--wait", "500", "discover", SFP_VISA_LIBRARY=SIMVISA)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f'{HERE}: TCPIP0::{HERE}::inst0::INSTR "{CARD_IDENTITY}"', done.stdout.splitlines())
        self.assertIn(f"{HERE}: card at GPIB 9,14 (logical address 112)", done.stdout)

    def test_pyvisa_lists_lan_instruments_only_when_the_broadcast_is_asked_for(self):
        script = ("import pyvisa, sys; rm = pyvisa.ResourceManager(sys.argv[1]); "
                  "print(list(rm.list_resources(sys.argv[2]))); rm.close()")
        lan = [f"TCPIP0::{HERE}::inst0::INSTR"]
        # expression, SIMVISA_BROADCAST_MS, what is listed, whether a datagram reached this side
        for expression, broadcast, listed, sent in (("TCPIP?*::INSTR", "500", lan, True),
                                                    ("TCPIP?*::INSTR", None, [], False),
                                                    ("?*INSTR", "500", ["VXI0::112::INSTR"], False)):
            with self.subTest(expression=expression, broadcast=broadcast):
                extra = {"SIMVISA_BROADCAST_MS": broadcast} if broadcast else {}
                preload = os.environ.get("SFP_SANITIZER_PRELOAD", "")
                if preload:
                    # The sanitizers' run-time first; Python's own allocations left at exit are not
                    # the library's.
                    extra.update(LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0")
                received = udp_datagrams_received()
                done = self.run_there(sys.executable, "-c", script, SIMVISA, expression,
                                      XDG_STATE_HOME=tempfile.gettempdir(), **extra)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), repr(listed))
                self.assertEqual(udp_datagrams_received() > received, sent,
                                 "the search broadcast" if not sent else "no broadcast reached the portmapper")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
