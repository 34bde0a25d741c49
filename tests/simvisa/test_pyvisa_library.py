#!/usr/bin/python3
"""libsimvisa.so as a VISA library of Debian's pyvisa (its ctypes backend), through pyvisa's
documented high-level API: the card of the rack in the library itself, or ("tcp") the card that
kvm4410-sim serves, reached through the description's tcp: forwarding.

Usage: test_pyvisa_library.py PATH-TO-libsimvisa.so PATH-TO-kvm4410-sim [tcp]

The checks run in a child Python, so that what it prints while it ends (an "Exception ignored"
from a resource closed after the library) is seen too.
"""

import os
import signal
import subprocess
import sys
import tempfile

RACK = """
devices:
  meter:
    eom:
      GPIB INSTR: {{q: "\\n", r: "\\r\\n"}}
    dialogues:
      - {{q: "*IDN?", r: "ACME,METER,1,1.0"}}
      - {{q: "READ?", r: "1.5,2.5,-3"}}
resources:
  VXI0::112::INSTR:
    {card}
    alias: matrix
    attributes: {{VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 112, VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2}}
  GPIB0::9::INSTR:
    device: meter
"""


def checks():
    import pyvisa
    from pyvisa import constants, errors
    from pyvisa.resources import MessageBasedResource

    done = []

    def expect(what, got, wanted):
        if got != wanted:
            raise AssertionError(f"{what}: got {got!r}, wanted {wanted!r}")
        done.append(what)

    def fails(what, status, call):
        try:
            call()
        except errors.VisaIOError as error:
            expect(what, error.error_code, status)
            return
        raise AssertionError(f"{what}: no error, wanted {status!r}")

    manager = pyvisa.ResourceManager(sys.argv[2])
    expect("listing", manager.list_resources(), ("VXI0::112::INSTR", "GPIB0::9::INSTR"))
    info = manager.list_resources_info()["VXI0::112::INSTR"]
    expect("listed information", (info.interface_type, info.interface_board_number, info.resource_class,
                                  info.resource_name, info.alias),
           (constants.InterfaceType.vxi, 0, "INSTR", "VXI0::112::INSTR", "matrix"))
    expect("a name with its defaults left out", manager.resource_info("gpib::9").resource_name, "GPIB0::9::INSTR")
    expect("an alias", manager.resource_info("matrix").resource_name, "VXI0::112::INSTR")

    # pyvisa takes a VXI INSTR for register-based; the card is message-based.
    def open_card(**extra):
        return manager.open_resource("VXI0::112::INSTR", resource_pyclass=MessageBasedResource,
                                     read_termination="\n", write_termination="\n", **extra)

    card = open_card(timeout=2000)
    expect("identity", card.query("*IDN?"), "KV,M4410,0,1.0")
    card.write("*RST;ROUT:CLOS (@12,21)")
    expect("ascii values", card.query_ascii_values("ROUT:CLOS? (@12,21,33)", converter="d"), [1, 1, 0])
    card.write("*IDN?")
    expect("raw answer", card.read_raw(), b"KV,M4410,0,1.0\n")
    card.write("*CLS;ROUT:CLOS (@44)")
    expect("error available in the status byte", card.read_stb(), 0x04)
    expect("the error", card.query("SYST:ERR?"), '-222,"Data out of range"')
    card.write("*IDN?")
    card.clear()
    card.timeout = 150
    expect("time-out", card.timeout, 150)
    fails("a device clear drops the answer", constants.StatusCode.error_timeout, card.read)
    card.timeout = 2000
    expect("termination attributes", (card.get_visa_attribute(constants.VI_ATTR_TERMCHAR),
                                      card.get_visa_attribute(constants.VI_ATTR_TERMCHAR_EN)), (10, True))
    card.send_end = True
    expect("send END", card.send_end, True)

    other = open_card(timeout=100)
    card.lock_excl()
    expect("lock state", other.lock_state, constants.AccessModes.exclusive_lock)
    fails("another session's I/O under an exclusive lock", constants.StatusCode.error_resource_locked,
          lambda: other.query("*IDN?"))
    fails("another session's lock under an exclusive lock", constants.StatusCode.error_resource_locked,
          lambda: other.lock(timeout=50))
    # Another process that shares the rack's card (its state file, or kvm4410-sim) meets the lock.
    elsewhere = subprocess.run(
        [sys.executable, "-c", "import sys, pyvisa\n"
         "card = pyvisa.ResourceManager(sys.argv[1]).open_resource('VXI0::112::INSTR', timeout=100,"
         " resource_pyclass=pyvisa.resources.MessageBasedResource)\n"
         "try:\n    card.write('*RST')\nexcept pyvisa.errors.VisaIOError as error:\n    print(error.error_code)\n",
         sys.argv[2]], capture_output=True, text=True, timeout=30)
    expect("another process's I/O under the lock", elsewhere.stdout.strip(),
           str(int(constants.StatusCode.error_resource_locked)))
    card.unlock()
    expect("after the unlock", other.query("*IDN?"), "KV,M4410,0,1.0")
    key = card.lock()
    expect("a shared lock's key given back", other.lock(requested_key=key), key)
    expect("I/O under a shared lock", other.query("*OPC?"), "1")
    other.unlock()
    card.close()
    expect("a closed session's locks go", other.lock_state, constants.AccessModes.no_lock)
    other.close()

    plain = manager.open_resource("VXI0::112::INSTR")
    expect("the card as pyvisa's VXI instrument", (plain.manufacturer_id, plain.model_code), (0xFC1, 0xFF2))
    plain.close()
    with manager.open_resource("GPIB::9::INSTR", read_termination="\r\n", write_termination="\n") as meter:
        expect("the meter", meter.query("*IDN?"), "ACME,METER,1,1.0")
        expect("its readings", meter.query_ascii_values("READ?"), [1.5, 2.5, -3.0])
        expect("its GPIB address", (meter.primary_address, meter.interface_type),
               (9, constants.InterfaceType.gpib))
    # Left open: pyvisa closes it, and the manager, as the script ends.
    open_card().query("*IDN?")
    print("pyvisa on libsimvisa.so: " + ", ".join(done) + ": all as expected")


def main():
    library, simulator_path = sys.argv[1:3]
    over_tcp = sys.argv[3:] == ["tcp"]
    simulator = None
    with tempfile.TemporaryDirectory() as folder:
        card = "device: card\n    state_file: card.state"
        if over_tcp:
            simulator = subprocess.Popen([simulator_path, "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                                         text=True)
            first = simulator.stdout.readline()
            assert first.startswith("kvm4410-sim listening on 127.0.0.1:"), first
            card = "tcp: 127.0.0.1:" + first.rsplit(":", 1)[1].strip()
        rack = os.path.join(folder, "rack.yaml")
        with open(rack, "w") as out:
            out.write(RACK.format(card=card))
        try:
            child = subprocess.run([sys.executable, __file__, "--child", library], capture_output=True, text=True,
                                   timeout=90, env=dict(os.environ, SIMVISA_CONFIG=rack))
        finally:
            if simulator:
                simulator.send_signal(signal.SIGTERM)
                simulator.wait(timeout=10)
    sys.stdout.write(child.stdout)
    sys.stderr.write(child.stderr)
    if child.returncode != 0:
        sys.exit(f"the pyvisa script ended with {child.returncode}")
    if "Exception ignored" in child.stderr:
        sys.exit("the pyvisa script ended with an exception ignored")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--child"]:
        try:
            import pyvisa  # noqa: F401
        except ImportError:
            sys.exit("pyvisa is missing: bash scripts/setup.sh installs python3-pyvisa")
        checks()
    else:
        main()
