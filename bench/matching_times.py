#!/usr/bin/python3 -B
"""Times simvisa's matching on hostile texts, each case in a process of its own.

    python3 bench/matching_times.py build/lib/libsimvisa.so [--limit SECONDS]
    cmake --build build --target bench_matching

A case prints how long its call took and the status it returned; a process that crashes or
outlives the limit is reported as such and stopped. Cases: search expressions against one
16-character resource name, a fault pattern applied to the card's relay command, and long
fault patterns and search expressions (the description's load, or the search, is timed).
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

NAME = "GPIB0::12::INSTR"  # 16 characters

RACK = """resources:
  {name}:
    device: card
{faults}"""


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


def rack_with_fault(pattern):
    # An explicit key: YAML limits an implicit one to 1024 characters.
    return RACK.format(name=NAME, faults="    faults:\n      commands:\n        ? " + quoted(pattern) +
                       "\n        : {status: 0xBFFF003E}\n")


CASES = [
    ("search ?**X", "find", RACK.format(name=NAME, faults=""), "?**X"),
    ("search ((?*)*)*X", "find", RACK.format(name=NAME, faults=""), "((?*)*)*X"),
    ("fault ((.*)*)*Z, relay command", "write", rack_with_fault("((.*)*)*Z"), "ROUT:CLOS (@12)\n"),
    ("fault ((.*)*)*Z, 4000-byte message", "write", rack_with_fault("((.*)*)*Z"), "A" * 4000 + "\n"),
    ("fault of 1024 characters, nested", "write", rack_with_fault("(" * 300 + "(.*)*" * 84 + ")" * 300 + "Z"),
     "A" * 4000 + "\n"),
    ("search of 1024 characters, (?*)...", "find", RACK.format(name=NAME, faults=""), "(?*)" * 255 + "X"),
    ("fault of 50 000 characters", "load", rack_with_fault("A" * 50000), None),
    ("fault of 100 000 characters", "load", rack_with_fault("A" * 100000), None),
    ("fault of 50 000 nested groups", "load", rack_with_fault("(" * 25000 + ")" * 25000), None),
    ("search of 50 000 characters", "find", RACK.format(name=NAME, faults=""), "?" * 50000),
    ("search of 100 000 characters", "find", RACK.format(name=NAME, faults=""), "(" * 50000 + ")" * 50000),
]


def run_case(library, kind, argument):
    visa = ctypes.CDLL(library)
    rm = ctypes.c_uint32(0)
    start = time.perf_counter()
    status = visa.viOpenDefaultRM(ctypes.byref(rm))
    if kind == "find" and status >= 0:
        find_list, count = ctypes.c_uint32(0), ctypes.c_uint32(0)
        description = ctypes.create_string_buffer(256)
        start = time.perf_counter()
        status = visa.viFindRsrc(rm, argument.encode(), ctypes.byref(find_list), ctypes.byref(count),
                                 description)
    elif kind == "write" and status >= 0:
        vi = ctypes.c_uint32(0)
        status = visa.viOpen(rm, NAME.encode(), 0, 0, ctypes.byref(vi))
        if status >= 0:
            written = ctypes.c_uint32(0)
            data = argument.encode()
            start = time.perf_counter()
            status = visa.viWrite(vi, data, len(data), ctypes.byref(written))
    elapsed = time.perf_counter() - start
    print("%.6f %d" % (elapsed, ctypes.c_int32(status).value))


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "--case":
        run_case(sys.argv[2], sys.argv[3], sys.argv[4] if sys.argv[4] != "-" else None)
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("library")
    parser.add_argument("--limit", type=float, default=30.0)
    options = parser.parse_args()
    library = os.path.abspath(options.library)
    with tempfile.TemporaryDirectory() as folder:
        for title, kind, rack, argument in CASES:
            path = os.path.join(folder, "rack.yaml")
            with open(path, "w") as out:
                out.write(rack)
            env = dict(os.environ, SIMVISA_CONFIG=path)
            env.pop("SIMVISA_TRACE", None)
            command = [sys.executable, __file__, "--case", library, kind,
                       argument if argument is not None else "-"]
            try:
                done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=options.limit)
            except subprocess.TimeoutExpired:
                print("%-36s more than %.0f s, stopped" % (title, options.limit))
                continue
            if done.returncode < 0:
                print("%-36s crashed (%s)" % (title, signal.Signals(-done.returncode).name))
            elif done.returncode != 0:
                print("%-36s failed: %s" % (title, done.stderr.strip().splitlines()[-1:]))
            else:
                elapsed, status = done.stdout.split()
                print("%-36s %12.6f s  status 0x%08X" % (title, float(elapsed), int(status) & 0xFFFFFFFF))


if __name__ == "__main__":
    main()
