#!/usr/bin/env python3
"""Checks that a traced CTest run reached no address outside this machine.

    check-network-trace.py TESTS.json TRACE

TESTS.json is `ctest --show-only=json-v1` of the run; TRACE is what
    strace -f --decode-pids=pidns -qq -e signal=none -s 512 -o TRACE \\
        -e trace=execve,clone,clone3,fork,vfork,unshare,setns,connect,sendto,sendmsg,sendmmsg ctest ...
wrote. Every connect and every send that names an address must name loopback (127.0.0.0/8, ::1),
a local socket or the kernel (AF_UNIX, AF_NETLINK); a process in a network namespace that a test
made itself (unshare, setns, a clone into a new one) may also reach the private, documentation and
link-local addresses that such a namespace gives its own interfaces (192.0.2.0/24, 10.0.0.0/8,
fe80::/10, ...; not a public one). Anything else fails the check, naming the test, the program
and the address.
"""

import ipaddress
import json
import re
import sys

LOOPBACK = [ipaddress.ip_network(n) for n in ("127.0.0.0/8", "::1/128", "::ffff:127.0.0.0/104")]
LOCAL_FAMILIES = {"AF_UNIX", "AF_LOCAL", "AF_NETLINK", "AF_UNSPEC"}

# "PID name(arguments" or "PID <... name resumed>rest"; the result at the end of a finished call.
CALL = re.compile(r"^(\d+) +(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)$")
# With --decode-pids=pidns a process id made in a PID namespace is given in strace's as well.
RESULT = re.compile(r"\) += (-?\d+)(?: /\* (\d+) in strace's PID NS \*/)?")
FAMILY = re.compile(r"sa_family=(\w+)")
ADDRESS = re.compile(r'inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)"')
PORT = re.compile(r"sin6?_port=htons\((\d+)\)")
ARGV_START = re.compile(r'^"(?:[^"\\]|\\.)*", \[')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"(\.\.\.)?')
NEW_NET = "CLONE_NEWNET"


def argv_of(rest):
    """The argument list of an execve line as (text, cut) pairs: strace cuts strings at -s and
    marks a cut one with "..." after its closing quote."""
    match = ARGV_START.match(rest)
    words = []
    position = match.end() if match else len(rest)
    while word := STRING.match(rest, position):
        text = word.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")
        words.append((text, bool(word.group(2))))
        position = word.end()
        if not rest.startswith(", ", position):
            break
        position += 2
    return words


class Processes:
    """The trace's processes. A process id is used again once its process has ended, so each
    record of a pid keeps the line where the fork that made it began: what a line says of a pid is
    said of the last process forked under that pid before the line."""

    def __init__(self):
        self.forks = {}  # pid -> [(line the fork began, parent pid)], in the trace's order
        self.namespaces = {}  # pid -> lines where a process of that pid entered a namespace of its own
        self.argv = {}  # pid -> [(line, argv)] of its successful execve calls

    def born(self, pid, line):
        """The line where the process that `pid` names at `line` was forked (-1: before the trace)."""
        return max((began for began, _ in self.forks.get(pid, []) if began < line), default=-1)

    def parent(self, pid, line):
        """(parent pid, fork line) of the process that `pid` names at `line`; (None, line) for one
        the trace did not see forked."""
        made = [(began, parent) for began, parent in self.forks.get(pid, []) if began < line]
        return (made[-1][1], made[-1][0]) if made else (None, line)

    def entered_namespace(self, pid, line):
        born = self.born(pid, line)
        return any(born <= entered < line for entered in self.namespaces.get(pid, []))

    def programs(self, pid, line):
        """The argv lists that the process that `pid` names at `line` had run by then."""
        born = self.born(pid, line)
        return [words for started, words in self.argv.get(pid, []) if born < started < line and words]


def read_trace(path):
    """The trace's processes (Processes) and its network calls as (line, pid, call, arguments)."""
    processes, calls = Processes(), []
    started = {}  # pid -> (line, arguments) of a call printed before "<unfinished ...>"
    root = None
    with open(path, errors="replace") as trace:
        for number, line in enumerate(trace):
            match = CALL.match(line.rstrip("\n"))
            if not match:
                continue
            pid = int(match.group(1))
            root = pid if root is None else root
            name, rest = match.group(2) or match.group(3), match.group(4)
            if rest.endswith("<unfinished ...>"):
                started[pid] = (number, rest)
                continue
            began = number
            if match.group(2):
                began, first = started.pop(pid, (number, ""))
                rest = first + rest
            result = RESULT.search(rest)
            status = int(result.group(2) or result.group(1)) if result else None
            if name == "execve" and status == 0:
                processes.argv.setdefault(pid, []).append((number, argv_of(rest)))
            elif name in ("clone", "clone3", "fork", "vfork") and status and status > 0:
                processes.forks.setdefault(status, []).append((began, pid))
                if NEW_NET in rest:
                    processes.namespaces.setdefault(status, []).append(began)
            elif name in ("unshare", "setns") and status == 0 and (NEW_NET in rest or name == "setns"):
                processes.namespaces.setdefault(pid, []).append(number)
            elif name in ("connect", "sendto", "sendmsg", "sendmmsg"):
                calls.append((began, pid, name, rest))
    return root, processes, calls


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as tests_file:
        tests = [(test["command"], test["name"]) for test in json.load(tests_file)["tests"]
                 if test.get("command")]
    root, processes, calls = read_trace(sys.argv[2])

    def in_own_namespace(pid, line):
        """Whether the process was in a network namespace that a test made, at that line."""
        while pid is not None:
            if processes.entered_namespace(pid, line):
                return True
            pid, line = processes.parent(pid, line)
        return False

    def same_command(words, command):
        return len(words) == len(command) and all(
            full.startswith(text) if cut else text == full for (text, cut), full in zip(words, command))

    def test_of(pid, line):
        """The CTest entry that the process belongs to: its ancestor that ctest started."""
        while (up := processes.parent(pid, line))[0] not in (None, root):
            pid, line = up
        if processes.parent(pid, line)[0] is None:
            return "ctest itself"
        born = processes.born(pid, line)
        ran = [words for started, words in processes.argv.get(pid, []) if started > born]
        words = ran[0] if ran else []
        return next((name for command, name in tests if same_command(words, command)),
                    "a test that ctest does not list (" + " ".join(text for text, _ in words) + ")")

    def program_of(pid, line):
        """What the process ran at that line: its own program or, forked without one, its parent's."""
        while pid is not None:
            ran = processes.programs(pid, line)
            if ran:
                return ran[-1][0][0]
            pid, line = processes.parent(pid, line)
        return "?"

    reached = 0
    refused = []
    for line, pid, name, rest in calls:
        family = FAMILY.search(rest)
        if not family or family.group(1) in LOCAL_FAMILIES:
            continue
        reached += 1
        address = ADDRESS.search(rest)
        where = address and ipaddress.ip_address(address.group(1) or address.group(2))
        if where and any(where in network for network in LOOPBACK):
            continue
        if where and (where.is_private or where.is_link_local) and in_own_namespace(pid, line):
            continue
        port = PORT.search(rest)
        refused.append(f"{test_of(pid, line)}: {program_of(pid, line)} (pid {pid}) {name} to "
                       f"{where or family.group(1)}{' port ' + port.group(1) if port else ''}")
    if refused:
        print(f"check-network-trace.py: {len(refused)} of {reached} connects and sends went beyond "
              "loopback and the tests' own namespaces:", file=sys.stderr)
        for line in dict.fromkeys(refused):
            print("  " + line, file=sys.stderr)
        return 1
    print(f"check-network-trace.py: all {reached} connects and sends of the suite went to loopback "
          "or to the tests' own namespaces")
    return 0


if __name__ == "__main__":
    sys.exit(main())
