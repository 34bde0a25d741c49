#!/usr/bin/python3
"""kvm4410-sim checked by a VISA client that nobody here wrote: pyvisa with its pure-Python
backend (pyvisa-py), over TCPIP0::127.0.0.1::PORT::SOCKET.

Usage: test_pyvisa_client.py PATH-TO-kvm4410-sim
"""

import signal
import subprocess
import sys


def main():
    try:
        import pyvisa
    except ImportError:
        sys.exit("pyvisa is missing: bash scripts/setup.sh installs python3-pyvisa and python3-pyvisa-py")

    simulator = subprocess.Popen([sys.argv[1], "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE, text=True)
    try:
        first = simulator.stdout.readline()
        assert first.startswith("kvm4410-sim listening on 127.0.0.1:"), first
        port = int(first.rsplit(":", 1)[1])

        manager = pyvisa.ResourceManager("@py")
        card = manager.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET",
                                     read_termination="\n", write_termination="\n", timeout=5000)
        checks = []

        def expect(what, got, wanted):
            checks.append(what)
            if got != wanted:
                raise AssertionError(f"{what}: got {got!r}, wanted {wanted!r}")

        expect("identity", card.query("*IDN?"), "KV,M4410,0,1.0")
        card.write("ROUT:CLOS (@12,21)")
        expect("closed relays", card.query("ROUT:CLOS? (@12,21,33)"), "1,1,0")
        card.write("ROUT:OPEN (@12)")
        expect("after opening one", card.query("ROUT:CLOS? (@12,21)"), "0,1")
        card.write("ROUT:CLOS (@44)")
        expect("event status", card.query("*ESR?"), "16")
        expect("the error read back", card.query("SYST:ERR?"), '-222,"Data out of range"')
        expect("the queue emptied", card.query("SYST:ERR?"), '0,"No error"')
        card.close()
        manager.close()
        print("pyvisa client: " + ", ".join(checks) + ": all as expected")
    finally:
        simulator.send_signal(signal.SIGTERM)
        simulator.wait(timeout=10)
    if simulator.returncode != 0:
        sys.exit(f"kvm4410-sim ended with {simulator.returncode}")


if __name__ == "__main__":
    main()
