#!/usr/bin/python3
"""kvm4410-sim over VXI-11, found through the portmapper, checked by clients that nobody here
wrote, and simvisa checked against them: pyvisa-py ("@py") alone, a second pyvisa-py process
against its exclusive lock, and pyvisa on libsimvisa.so (the IVI backend) beside pyvisa-py on the
same card. Runs inside tests/support/netns.py, which gives it a portmapper of its own.

Usage: test_vxi11_peers.py PATH-TO-libsimvisa.so PATH-TO-kvm4410-sim
"""

import subprocess
import sys
import textwrap

GATEWAY = "TCPIP0::127.0.0.1::gpib0,9,14::INSTR"
DIRECT = "TCPIP::127.0.0.1::INSTR"
checks = []


def expect(what, got, wanted):
    checks.append(what)
    if got != wanted:
        raise AssertionError(f"{what}: got {got!r}, wanted {wanted!r}")


def open_card(manager, name, **options):
    return manager.open_resource(name, read_termination="\n", write_termination="\n", timeout=3000, **options)


def other_process(code):
    """What a second pyvisa-py process prints (its last line) running `code` with `card` open."""
    program = textwrap.dedent(f"""
        import pyvisa
        manager = pyvisa.ResourceManager("@py")
        card = manager.open_resource({GATEWAY!r}, read_termination="\\n", write_termination="\\n", timeout=300)
        try:
            {code}
        except pyvisa.errors.VisaIOError as error:
            print(error.error_code)
        """)
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"the second pyvisa-py process failed: {done.stderr.strip()}")
    return done.stdout.strip().splitlines()[-1]


def pyvisa_py_alone(pyvisa, constants):
    manager = pyvisa.ResourceManager("@py")
    direct = open_card(manager, DIRECT)
    gateway = open_card(manager, GATEWAY)
    expect("identity over inst0", direct.query("*IDN?"), "KV,M4410,0,1.0")
    expect("identity behind the gateway", gateway.query("*IDN?"), "KV,M4410,0,1.0")
    gateway.write("*RST;ROUT:CLOS (@12,21)")
    expect("relays read back on the other link", direct.query("ROUT:CLOS? (@12,21,33)"), "1,1,0")
    gateway.write("*CLS;*ESE 32;*SRE 32;BAD")
    expect("status byte: service requested for the error", gateway.read_stb() & 0x64, 0x64)
    gateway.write("*CLS")
    gateway.write("*IDN?")
    gateway.clear()
    gateway.timeout = 150
    try:
        gateway.read()
        raise AssertionError("a read after the clear answered")
    except pyvisa.errors.VisaIOError as error:
        expect("a read with nothing to read times out", error.error_code, constants.StatusCode.error_timeout)
    gateway.timeout = 3000
    expect("in step after the clear and the time-out", gateway.query("*OPC?"), "1")

    gateway.lock_excl(timeout=1000)
    # pyvisa-py reports the device's "locked by another link" as an I/O error.
    kept_out = other_process('card.write("*RST"); print("wrote")')
    checks.append("another process kept out by the exclusive lock")
    if kept_out not in (str(int(constants.StatusCode.error_resource_locked)), str(int(constants.StatusCode.error_io))):
        raise AssertionError(f"the second process's write under the lock: {kept_out}")
    gateway.unlock()
    expect("another process let in after the unlock", other_process('card.write("*RST"); print("wrote")'),
           "wrote")
    service_requests(gateway, constants)
    direct.close()
    gateway.close()
    manager.close()


def service_requests(card, constants):
    """Where pyvisa-py takes service-request events for a TCPIP INSTR."""
    try:
        card.enable_event(constants.EventType.service_request, constants.EventMechanism.queue)
    except NotImplementedError as error:
        print(f"pyvisa-py takes no service-request events here ({error!r}): not checked")
        return
    card.write("*CLS;*ESE 32;*SRE 32;BAD")
    response = card.wait_on_event(constants.EventType.service_request, 3000)
    expect("a service request over the interrupt channel", response.event.event_type,
           constants.EventType.service_request)
    card.disable_event(constants.EventType.service_request, constants.EventMechanism.queue)
    card.write("*CLS")


def beside_pyvisa_py(pyvisa, constants, simvisa):
    ours = pyvisa.ResourceManager(simvisa)
    theirs = pyvisa.ResourceManager("@py")
    through_simvisa = open_card(ours, GATEWAY)
    through_pyvisa_py = open_card(theirs, DIRECT)
    through_simvisa.write("*RST")
    through_pyvisa_py.write("ROUT:CLOS (@03)")
    expect("simvisa sees pyvisa-py's relay", through_simvisa.query("ROUT:CLOS? (@03,30)"), "1,0")
    through_simvisa.write("ROUT:CLOS (@30)")
    expect("pyvisa-py sees simvisa's relay", through_pyvisa_py.query("ROUT:CLOS? (@03,30)"), "1,1")
    expect("simvisa's status byte", through_simvisa.read_stb() & 0x40, 0)
    expect("simvisa's device name and address, from the name",
           (through_simvisa.get_visa_attribute(constants.VI_ATTR_TCPIP_DEVICE_NAME),
            through_simvisa.get_visa_attribute(constants.VI_ATTR_TCPIP_ADDR)), ("gpib0,9,14", "127.0.0.1"))
    through_simvisa.close()
    through_pyvisa_py.close()
    ours.close()
    theirs.close()


def main():
    try:
        import pyvisa
        from pyvisa import constants
    except ImportError:
        sys.exit("pyvisa is missing: bash scripts/setup.sh installs python3-pyvisa and python3-pyvisa-py")
    simvisa, program = sys.argv[1], sys.argv[2]
    simulator = subprocess.Popen([program, "--vxi11", "127.0.0.1:0"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
    try:
        line = simulator.stdout.readline()
        if "VXI-11" not in line:
            raise AssertionError(f"kvm4410-sim did not serve VXI-11: {line!r} {simulator.stderr.read()!r}")
        pyvisa_py_alone(pyvisa, constants)
        beside_pyvisa_py(pyvisa, constants, simvisa)
        print("VXI-11 peers: " + ", ".join(checks) + ": all as expected")
    finally:
        simulator.terminate()
        simulator.wait(timeout=10)


if __name__ == "__main__":
    main()
