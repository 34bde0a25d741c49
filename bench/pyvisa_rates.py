#!/usr/bin/python3 -B
"""Queries per second that pyvisa gets from kvm4410-sim, through simvisa and through pyvisa-py.

    python3 bench/pyvisa_rates.py build/lib/libsimvisa.so build/bin/kvm4410-sim [--queries N] [--rounds R]
    cmake --build build --target bench_pyvisa

One simulator serves both; each round times N queries ("*OPC?") over its raw socket with pyvisa on
libsimvisa.so (the IVI backend) and then with pyvisa-py ("@py"), each in a process of its own so
that neither warms the other. Prints each backend's median rate and simvisa's over pyvisa-py's.
"""
import argparse
import statistics
import subprocess
import sys

CLIENT = r"""
import sys, time, pyvisa
backend, resource, queries = sys.argv[1], sys.argv[2], int(sys.argv[3])
manager = pyvisa.ResourceManager(backend)
instrument = manager.open_resource(resource, read_termination="\n", write_termination="\n")
for _ in range(50):
    instrument.query("*OPC?")
start = time.perf_counter()
for _ in range(queries):
    if instrument.query("*OPC?") != "1":
        sys.exit("wrong answer")
print(queries / (time.perf_counter() - start))
instrument.close()
manager.close()
"""


def rate(backend, resource, queries):
    done = subprocess.run([sys.executable, "-c", CLIENT, backend, resource, str(queries)],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        sys.exit(f"pyvisa_rates.py: {backend} failed: {done.stderr.strip()}")
    return float(done.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("simvisa")
    parser.add_argument("simulator")
    parser.add_argument("--queries", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    simulator = subprocess.Popen([arguments.simulator, "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                                 text=True)
    try:
        port = simulator.stdout.readline().strip().rsplit(":", 1)[1]
        resource = f"TCPIP0::127.0.0.1::{port}::SOCKET"
        rates = {"simvisa": [], "pyvisa-py": []}
        for _ in range(arguments.rounds):
            rates["simvisa"].append(rate(arguments.simvisa, resource, arguments.queries))
            rates["pyvisa-py"].append(rate("@py", resource, arguments.queries))
        medians = {name: statistics.median(values) for name, values in rates.items()}
        for name, value in medians.items():
            print(f"{name:10} {value:8.0f} queries/s (median of {arguments.rounds})")
        print(f"simvisa / pyvisa-py: {medians['simvisa'] / medians['pyvisa-py']:.2f}")
    finally:
        simulator.terminate()
        simulator.wait()


if __name__ == "__main__":
    main()
