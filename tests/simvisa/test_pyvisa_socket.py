#!/usr/bin/python3 -B
"""pyvisa on libsimvisa.so towards an instrument's plain SCPI socket (tests/support/scpi_socket.py,
which records every byte it receives), as VISA has a TCPIP::host::port::SOCKET resource:
- the instrument gets only the bytes written: clear() and read_stb() put nothing on the wire;
  clear() drops the answer not yet read and read_stb() is not supported;
- with the 488.2 strings (VI_PROT_4882_STRS), read_stb(), clear() and assert_trigger() are
  "*STB?", "*CLS" and "*TRG", each with the termination character;
- a read ends at the termination character only while it is enabled, whichever it is; else at
  the count or the time-out.

Usage: test_pyvisa_socket.py PATH-TO-libsimvisa.so
"""

import os
import sys

import pyvisa
from pyvisa import constants

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from scpi_socket import ScpiSocket  # noqa: E402

ANSWERS = {"*IDN?": b"Maker,Model,0,1.0\n", "*STB?": b"48\n", "TE?": b"te\rst\r\n", "LONG?": b"abcdefgh\n"}


class Failure(Exception):
    pass


def expect(what, got, wanted):
    if got != wanted:
        raise Failure(f"{what}: got {got!r}, wanted {wanted!r}")


def expect_error(what, call, status):
    try:
        call()
    except pyvisa.errors.VisaIOError as error:
        expect(what, error.error_code, status)
        return
    raise Failure(f"{what}: no error, wanted {status}")


def socket_session(manager, instrument, **options):
    return manager.open_resource(f"TCPIP0::127.0.0.1::{instrument.port}::SOCKET", timeout=2000, **options)


def only_written_bytes(manager):
    with ScpiSocket(ANSWERS) as instrument:
        session = socket_session(manager, instrument, read_termination="\n", write_termination="\n")
        expect("the identity", session.query("*IDN?"), "Maker,Model,0,1.0")
        session.write("*IDN?")
        instrument.wait_for_answers(2)
        session.clear()
        expect_error("read_stb() without the 488.2 strings", session.read_stb, constants.StatusCode.error_nonsupported_operation)
        expect_error("assert_trigger() without them", session.assert_trigger, constants.StatusCode.error_nonsupported_operation)
        expect("after the clear, the answer not read is gone", session.query("*IDN?"), "Maker,Model,0,1.0")
        expect("the bytes on the wire", instrument.received(), b"*IDN?\n*IDN?\n*IDN?\n")
        session.close()
    print("clear() and read_stb() put no byte on the wire; clear() dropped the answer not read")


def strings_4882(manager):
    with ScpiSocket(ANSWERS) as instrument:
        session = socket_session(manager, instrument)
        session.io_protocol = constants.IOProtocol.protocol4882_strs
        expect("the status byte", session.read_stb(), 48)
        session.clear()
        session.assert_trigger()
        session.set_visa_attribute(constants.VI_ATTR_TERMCHAR, ord("\r"))
        session.clear()
        wanted = b"*STB?\n*CLS\n*TRG\n*CLS\r"
        expect("the bytes on the wire", instrument.received(len(wanted)), wanted)
        session.close()
    print("with the 488.2 strings: *STB?, *CLS and *TRG, each with the termination character")


def reads(manager):
    with ScpiSocket(ANSWERS) as instrument:
        session = socket_session(manager, instrument, write_termination="\n")
        library, vi = manager.visalib, session.session
        session.set_visa_attribute(constants.VI_ATTR_TERMCHAR, ord("\r"))
        session.set_visa_attribute(constants.VI_ATTR_TERMCHAR_EN, constants.VI_TRUE)
        session.write("TE?")
        expect("a read to the enabled \\r", library.read(vi, 64), (b"te\r", constants.StatusCode.success_termination_character_read))
        expect("the next read", library.read(vi, 64), (b"st\r", constants.StatusCode.success_termination_character_read))
        session.set_visa_attribute(constants.VI_ATTR_TERMCHAR, ord("\n"))
        expect("a read to \\n", library.read(vi, 64), (b"\n", constants.StatusCode.success_termination_character_read))
        session.set_visa_attribute(constants.VI_ATTR_TERMCHAR_EN, constants.VI_FALSE)
        session.write("LONG?")
        expect("a read to the count", library.read(vi, 4), (b"abcd", constants.StatusCode.success_max_count_read))
        session.timeout = 200
        try:
            library.read(vi, 64)
        except pyvisa.errors.VisaIOError as error:
            expect("a read past the answer, its line feed no end", error.error_code, constants.StatusCode.error_timeout)
        else:
            raise Failure("a read with no termination character ended before its time-out")
        session.close()
    print("reads end at the termination character only while it is enabled, else at the count or the time-out")


def main():
    manager = pyvisa.ResourceManager(sys.argv[1])
    try:
        only_written_bytes(manager)
        strings_4882(manager)
        reads(manager)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        manager.close()
    print("pyvisa on a plain socket: all as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
