#!/usr/bin/python3
"""kvm4410ctl close 12 on the bundled simulated card, the whole process, against a C program that
only loads the driver and makes the same call (driver_close.c). Each runs RUNS times, in turns, in
a state folder of its own; the medians are compared. The bound: kvm4410ctl within 3 times.

Usage: ctl_close.py KVM4410CTL DRIVER_CLOSE LIB_DIR [RUNS]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

BOUND = 3.0


def timed(command, environment):
    start = time.perf_counter()
    subprocess.run(command, env=environment, check=True, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ctl, baseline, lib_dir = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    with tempfile.TemporaryDirectory(prefix="bench-ctl-") as state:
        environment = {k: v for k, v in os.environ.items() if not k.startswith(("SIMVISA_", "SFP_"))}
        environment.update(XDG_STATE_HOME=state, SFP_VISA_LIBRARY=os.path.join(lib_dir, "libsimvisa.so"),
                           SFP_DRIVER_LIBRARY=os.path.join(lib_dir, "libkvm4410_32.so"))
        times = {"kvm4410ctl close 12": [], "driver_close": []}
        for _ in range(runs):
            times["kvm4410ctl close 12"].append(timed([ctl, "close", "12"], environment))
            times["driver_close"].append(timed([baseline], environment))
    medians = {name: statistics.median(values) for name, values in times.items()}
    for name, values in times.items():
        print(f"{name:22} median {medians[name] * 1e3:7.2f} ms, min {min(values) * 1e3:7.2f} ms over {runs} runs")
    ratio = medians["kvm4410ctl close 12"] / medians["driver_close"]
    print(f"kvm4410ctl / driver_close: {ratio:.2f} (bound {BOUND})")
    return 0 if ratio <= BOUND else 1


if __name__ == "__main__":
    sys.exit(main())
