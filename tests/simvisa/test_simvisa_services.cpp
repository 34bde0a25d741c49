// libsimvisa.so's services beyond plain I/O, through its C functions as a VISA client calls them:
// resource names parsed, session attributes and their effect, locks between sessions, the status
// byte, events, and the GPIB and trigger calls.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/SimVisa.h"
#include "support/Simulator.h"

namespace {

using namespace simvisa_test;

const Visa& V()
{
    return Visa::Get();
}

// Shared by the tests that need no settings of their own. The names count as much as the devices:
// "matrix" is a second name for the card, GPIB0::4::7 carries a secondary address, and the two
// GPIB entries and the TCPIP one share one meter, whose single dialogue is *IDN?. Changing a name
// or the alias here breaks expectations in several tests.
const char* const kRack = R"yaml(
devices:
  meter:
    dialogues:
      - {q: "*IDN?", r: "ACME,METER,1,1.0"}
resources:
  VXI0::112::INSTR: {device: card, alias: matrix, attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_MANF_ID: 0xFC1}}
  GPIB0::9::INSTR: {device: meter}
  GPIB0::4::7::INSTR: {device: meter}
  TCPIP0::127.0.0.2::INSTR: {device: meter}
)yaml";

// The status is checked with EXPECT, so a wrong one is reported but does not end the test: the
// caller goes on with the handle the library left, VI_NULL if it wrote none. Tests of a refused
// open pass the error as `expected` and drop the result. `timeout` is the wait for the lock that
// `mode` asks for; the session's I/O time-out is set apart, by SetTimeout.
ViSession Open(const Manager& rm, const char* name, ViAccessMode mode = VI_NO_LOCK, ViUInt32 timeout = 0,
               ViStatus expected = VI_SUCCESS)
{
    ViSession vi = VI_NULL;
    EXPECT_EQ(V().open(rm.Get(), name, mode, timeout, &vi), expected) << name;
    return vi;
}

// This time-out bounds more than reads. A write to an instrument that another session has locked
// also waits this long before it returns VI_ERROR_RSRC_LOCKED, so the lock tests shorten it to 30
// ms to keep each refusal quick.
ViStatus SetTimeout(ViSession vi, ViUInt32 milliseconds)
{
    return V().setAttribute(vi, VI_ATTR_TMO_VALUE, milliseconds);
}

// The default wait of 50 ms keeps a refusal short. `given` is overwritten whatever the status,
// with an empty string if the library wrote no key, so a caller that passes the same string twice
// never reads the key of an earlier call.
ViStatus Lock(ViSession vi, ViAccessMode type, const char* key = VI_NULL_KEY, std::string* given = nullptr,
              ViUInt32 timeout = 50)
{
    char accessKey[VI_FIND_BUFLEN] = "";
    const ViStatus status = V().lock(vi, type, timeout, key, accessKey);
    if (given) *given = accessKey;
    return status;
}

// `Value` has to be as wide as the attribute: the library writes through an untyped pointer, and a
// 16-bit variable for a 32-bit attribute would be overrun without a word from the compiler. With
// an error as `expected` the call is itself the check and its zero result is dropped.
template <class Value>
Value Attribute(ViSession vi, ViAttr attribute, ViStatus expected = VI_SUCCESS)
{
    Value value{};
    EXPECT_EQ(V().getAttribute(vi, attribute, &value), expected) << std::hex << attribute;
    return value;
}

// String attributes need a form of their own, as the library copies characters into a buffer of
// the caller's, where Attribute would offer it the address of one small value.
std::string Text(ViSession vi, ViAttr attribute)
{
    char text[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(V().getAttribute(vi, attribute, text), VI_SUCCESS) << std::hex << attribute;
    return text;
}

}  // namespace

// Parsing opens no session, so most of these names need no entry in the rack. Where the rack has
// one, as for the card, the name may come as the alias or in a short form, and the alias is given
// back for both.
TEST(SimVisaServices, ParsesNamesAsVisaDoes)
{
    Rack rack(kRack);
    Manager rm;
    const struct {
        // `expanded` is the full form of the name. A missing board number becomes 0 and a missing
        // class INSTR, so "vxi::112" gives "VXI0::112::INSTR"; a TCPIP INSTR without a device name
        // gets inst0; a GPIB secondary address of 0 is dropped. The interface and the class are
        // put in capitals, but a device name such as gpib0,9,14 stays as written. Failing rows
        // expect zeros and empty strings.
        const char* name;
        ViStatus status;
        ViUInt16 type, board;
        const char *resourceClass, *expanded, *alias;
    } cases[] = {
        {"matrix", VI_SUCCESS, VI_INTF_VXI, 0, "INSTR", "VXI0::112::INSTR", "matrix"},
        {"vxi::112", VI_SUCCESS, VI_INTF_VXI, 0, "INSTR", "VXI0::112::INSTR", "matrix"},
        {"GPIB0::9::0::INSTR", VI_SUCCESS, VI_INTF_GPIB, 0, "INSTR", "GPIB0::9::INSTR", ""},
        {"GPIB-VXI3::24", VI_SUCCESS, VI_INTF_GPIB_VXI, 3, "INSTR", "GPIB-VXI3::24::INSTR", ""},
        {"TCPIP::localhost::5025::socket", VI_SUCCESS, VI_INTF_TCPIP, 0, "SOCKET",
         "TCPIP0::localhost::5025::SOCKET", ""},
        {"TCPIP1::localhost", VI_SUCCESS, VI_INTF_TCPIP, 1, "INSTR", "TCPIP1::localhost::inst0::INSTR", ""},
        {"tcpip::127.0.0.3::gpib0,9,14", VI_SUCCESS, VI_INTF_TCPIP, 0, "INSTR",
         "TCPIP0::127.0.0.3::gpib0,9,14::INSTR", ""},
        {"ASRL2", VI_SUCCESS, VI_INTF_ASRL, 2, "INSTR", "ASRL2::INSTR", ""},
        {"USB::1::2::3::INSTR", VI_SUCCESS, VI_INTF_USB, 0, "INSTR", "USB0::1::2::3::INSTR", ""},
        {"VXI0::BACKPLANE", VI_SUCCESS, VI_INTF_VXI, 0, "BACKPLANE", "VXI0::BACKPLANE", ""},
        {"GPIB0::INTFC", VI_SUCCESS, VI_INTF_GPIB, 0, "INTFC", "GPIB0::INTFC", ""},
        {"unknown", VI_ERROR_INV_RSRC_NAME, 0, 0, "", "", ""},
        {"TCPIP0::localhost::SOCKET", VI_ERROR_INV_RSRC_NAME, 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        // Fresh variables for each row, so that a failed parse, which should give zeros and empty
        // strings, cannot show what the row before it left.
        ViUInt16 type = 0, board = 0;
        char resourceClass[VI_FIND_BUFLEN] = "", expanded[VI_FIND_BUFLEN] = "", alias[VI_FIND_BUFLEN] = "";
        EXPECT_EQ(V().parseRsrcEx(rm.Get(), c.name, &type, &board, resourceClass, expanded, alias), c.status)
            << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(board, c.board) << c.name;
        EXPECT_STREQ(resourceClass, c.resourceClass) << c.name;
        EXPECT_STREQ(expanded, c.expanded) << c.name;
        EXPECT_STREQ(alias, c.alias) << c.name;
    }
    // The handle has to be judged before the null outputs: the status expected is the one for a
    // bad object, not for a bad parameter.
    EXPECT_EQ(V().parseRsrcEx(424242, "VXI0::1", nullptr, nullptr, nullptr, nullptr, nullptr),
              VI_ERROR_INV_OBJECT);
}

// Takes one session each on VXI, GPIB and TCPIP. Attributes of the session's own interface read
// back, and those of another interface are refused with VI_ERROR_NSUP_ATTR instead of giving a
// default. The settable attributes are then tried on the card, with values inside and outside
// their ranges.
TEST(SimVisaServices, AttributesOfEachInterface)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    EXPECT_EQ(Text(card, VI_ATTR_RSRC_CLASS), "INSTR");
    EXPECT_EQ(Text(card, VI_ATTR_RSRC_MANF_NAME), "KV simvisa");
    EXPECT_EQ(Attribute<ViUInt16>(card, VI_ATTR_RSRC_MANF_ID), 0xFC1);
    EXPECT_EQ(Attribute<ViUInt32>(card, VI_ATTR_RSRC_SPEC_VERSION), 0x00500800u);
    EXPECT_EQ(Attribute<ViUInt32>(card, VI_ATTR_RSRC_LOCK_STATE), VI_NO_LOCK);
    EXPECT_EQ(Attribute<ViUInt8>(card, VI_ATTR_TERMCHAR), '\n');
    EXPECT_EQ(Attribute<ViBoolean>(card, VI_ATTR_SEND_END_EN), VI_TRUE);
    EXPECT_EQ(Attribute<ViUInt16>(card, VI_ATTR_IO_PROT), VI_PROT_NORMAL);
    // On a VXI session these attributes of other interfaces do not exist; the status passed to
    // Attribute is the whole check.
    Attribute<ViBoolean>(card, VI_ATTR_TCPIP_NODELAY, VI_ERROR_NSUP_ATTR);
    Attribute<ViUInt16>(card, VI_ATTR_GPIB_PRIMARY_ADDR, VI_ERROR_NSUP_ATTR);

    const ViSession plain = Open(rm, "GPIB0::9::INSTR");
    const ViSession secondary = Open(rm, "GPIB0::4::7::INSTR");
    EXPECT_EQ(Attribute<ViUInt16>(plain, VI_ATTR_INTF_TYPE), VI_INTF_GPIB);
    EXPECT_EQ(Attribute<ViUInt16>(plain, VI_ATTR_GPIB_PRIMARY_ADDR), 9);
    // A name without a secondary part reports the marker VI_NO_SEC_ADDR, where GPIB0::4::7 gives
    // the 7 from its name.
    EXPECT_EQ(Attribute<ViUInt16>(plain, VI_ATTR_GPIB_SECONDARY_ADDR), VI_NO_SEC_ADDR);
    EXPECT_EQ(Attribute<ViUInt16>(secondary, VI_ATTR_GPIB_SECONDARY_ADDR), 7);

    // The name lacks the board number that the rack's entry has, and still finds it. It names no
    // device either, so the device name read back is the default, inst0.
    const ViSession lan = Open(rm, "TCPIP::127.0.0.2::INSTR");
    EXPECT_EQ(Text(lan, VI_ATTR_TCPIP_ADDR), "127.0.0.2");
    EXPECT_EQ(Text(lan, VI_ATTR_TCPIP_DEVICE_NAME), "inst0");
    EXPECT_EQ(Attribute<ViBoolean>(lan, VI_ATTR_TCPIP_NODELAY), VI_TRUE);
    // The port belongs to SOCKET resources; an INSTR session over TCPIP has none to report.
    Attribute<ViUInt16>(lan, VI_ATTR_TCPIP_PORT, VI_ERROR_NSUP_ATTR);

    // Three kinds of refusal are told apart: a value out of range, an attribute that can be read
    // but not set, and an attribute that this interface lacks. The range rows sit just past the
    // limit: 0x100 is one more than an 8-bit character holds, and 0x100000000 one more than a
    // 32-bit time-out. The latter needs ViAttrState to be wider than 32 bits.
    const struct {
        ViAttr attribute;
        ViAttrState state;
        ViStatus status;
    } sets[] = {
        {VI_ATTR_TERMCHAR, 0x0D, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 0x100, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TERMCHAR_EN, VI_TRUE, VI_SUCCESS},
        {VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
        {VI_ATTR_TMO_VALUE, 0x100000000u, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_IO_PROT, 4, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
        {VI_ATTR_MANF_ID, 1, VI_ERROR_ATTR_READONLY},
        {VI_ATTR_TCPIP_KEEPALIVE, VI_TRUE, VI_ERROR_NSUP_ATTR},
    };
    for (const auto& set : sets) {
        EXPECT_EQ(V().setAttribute(card, set.attribute, set.state), set.status)
            << std::hex << set.attribute << " = " << set.state;
    }
    // The refused values have left no trace: 0x0D was set before 0x100 was tried, and the infinite
    // time-out before the value too large for it.
    EXPECT_EQ(Attribute<ViUInt8>(card, VI_ATTR_TERMCHAR), 0x0D);
    EXPECT_EQ(Attribute<ViUInt32>(card, VI_ATTR_TMO_VALUE), VI_TMO_INFINITE);
}

// The steps build on one another, so their order matters. The termination character stays enabled
// from the first step on, and SEND_END stays off once it is cleared, which is why the later
// messages carry a newline of their own.
TEST(SimVisaServices, TerminationCharacterAndEnd)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    // Two reads below can end in nothing but a time-out, and each takes this long.
    ASSERT_EQ(SetTimeout(card, 50), VI_SUCCESS);
    // A read ends after the termination character when it is enabled.
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    // No newline is needed yet: SEND_END is on by default, so the end of the write ends the
    // message.
    ASSERT_EQ(Write(card, "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    // The whole answer is "KV,M4410,0,1.0\n". Each read stops just after a comma and leaves the
    // rest for the next one; the fourth finds no comma, so it runs to the end of the answer and
    // returns plain VI_SUCCESS.
    EXPECT_EQ(Read(card, &status), "KV,");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(Read(card, &status), "M4410,");
    EXPECT_EQ(Read(card, &status), "0,");
    EXPECT_EQ(Read(card, &status), "1.0\n");
    EXPECT_EQ(status, VI_SUCCESS);
    // Without END a write leaves its message open until the terminator comes.
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(Write(card, "*OPC?"), VI_SUCCESS);
    // The card has the text of a query but no end of message, so it has not answered, and the read
    // gives up empty-handed.
    EXPECT_EQ(Read(card, &status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    // This joins the text already waiting, and the card sees one message, "*OPC?;*OPC?". Both
    // answers therefore come in one line, 1;1, instead of two.
    ASSERT_EQ(Write(card, ";*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(card, &status), "1;1\n");
    // With END suppressed a read runs on across answers, to the termination character.
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_SUPPRESS_END_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_TERMCHAR, 'V'), VI_SUCCESS);
    // Two messages give two answers, "1\n" and "KV,M4410,0,1.0\n". The first read passes the end
    // of the first answer and stops at the V of the second.
    ASSERT_EQ(Write(card, "*OPC?\n*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(card, &status), "1\nKV");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    // There is no further V, and the end of the answer no longer ends a read, so this one lasts
    // until the time-out. The 13 characters it had gathered are still handed over along with the
    // error.
    EXPECT_EQ(Read(card, &status), ",M4410,0,1.0\n");
    EXPECT_EQ(status, VI_ERROR_TMO);
}

// Both sessions are on one card, one opened by its resource name and the other by its alias, so
// the lock has to follow the instrument and not the name used to open it.
TEST(SimVisaServices, ExclusiveLocks)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession owner = Open(rm, "VXI0::112::INSTR");
    const ViSession other = Open(rm, "matrix");
    ASSERT_EQ(SetTimeout(other, 30), VI_SUCCESS);
    EXPECT_EQ(Lock(owner, VI_EXCLUSIVE_LOCK), VI_SUCCESS);
    // Locks of one session nest and are counted. These two need two unlocks: the first, further
    // down, still reports VI_SUCCESS_NESTED_EXCLUSIVE and leaves the card locked, and the second
    // sets it free.
    EXPECT_EQ(Lock(owner, VI_EXCLUSIVE_LOCK), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(Attribute<ViUInt32>(other, VI_ATTR_RSRC_LOCK_STATE), VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    ViUInt16 status = 0;
    // Polling the status byte and clearing the device are operations on the instrument and are
    // held off like a write, while reading an attribute, as just above, is not.
    EXPECT_EQ(V().readSTB(other, &status), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(V().clear(other), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Lock(other, VI_EXCLUSIVE_LOCK), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Lock(other, VI_SHARED_LOCK), VI_ERROR_RSRC_LOCKED);
    // Here the 30 is the wait for the lock at opening. The session is refused altogether, not
    // opened without its lock.
    Open(rm, "VXI0::112::INSTR", VI_EXCLUSIVE_LOCK, 30, VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Query(owner, "*OPC?"), "1");
    EXPECT_EQ(V().unlock(owner), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    // A session waiting for the instrument gets it when the lock goes within its time-out.
    ASSERT_EQ(SetTimeout(other, 5000), VI_SUCCESS);
    // The query below begins while the card is still locked and has 5 seconds to outlast these 50
    // ms. The unlock comes from a thread other than the one that locked: a lock belongs to the
    // session, not to a thread.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(V().unlock(owner), VI_SUCCESS);
    });
    EXPECT_EQ(Query(other, "*OPC?"), "1");
    release.join();
    // Two locks, two unlocks: a third finds nothing to undo, and that is an error, not a success
    // with a warning.
    EXPECT_EQ(V().unlock(owner), VI_ERROR_SESN_NLOCKED);
    // 3 is the exclusive and the shared type together. A lock is one or the other, so both lock
    // and open refuse the pair, each with a status of its own.
    EXPECT_EQ(Lock(owner, 3), VI_ERROR_INV_LOCK_TYPE);
    Open(rm, "VXI0::112::INSTR", VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK, 0, VI_ERROR_INV_ACC_MODE);
    // A lock taken with the session goes with it.
    const ViSession locked = Open(rm, "VXI0::112::INSTR", VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(Attribute<ViUInt32>(owner, VI_ATTR_RSRC_LOCK_STATE), VI_EXCLUSIVE_LOCK);
    ASSERT_EQ(V().close(locked), VI_SUCCESS);
    EXPECT_EQ(Attribute<ViUInt32>(owner, VI_ATTR_RSRC_LOCK_STATE), VI_NO_LOCK);
    // A lock is on its own resource only.
    const ViSession meter = Open(rm, "GPIB0::9::INSTR");
    EXPECT_EQ(Lock(meter, VI_EXCLUSIVE_LOCK), VI_SUCCESS);
    EXPECT_EQ(Query(other, "*OPC?"), "1");
}

// A lock is the process's: a child of fork(), with copies of the sessions, is kept out by it.
TEST(SimVisaServices, LocksHoldAcrossProcesses)
{
    // The state file makes the card one that several processes share; a card without one belongs
    // to its process alone, and a lock on it would mean nothing to a child.
    Rack rack("resources:\n  VXI0::112::INSTR: {device: card, state_file: card.state}\n");
    Manager rm;
    const ViSession owner = Open(rm, "VXI0::112::INSTR", VI_EXCLUSIVE_LOCK);
    ASSERT_EQ(SetTimeout(owner, 30), VI_SUCCESS);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit so that it does not go on into the rest of the test, its
    // destructors and the test runner's report. A failed EXPECT in the child would be lost to the
    // parent, so the outcome travels as the exit code.
    if (child == 0) _exit(Write(owner, "*RST\n") == VI_ERROR_RSRC_LOCKED ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's write was not refused";
    EXPECT_EQ(Query(owner, "*OPC?"), "1");
}

// A process in a PID namespace of its own, as a container's or a sandbox's, shares the registry's
// folder but none of the process ids outside: it is kept out too, and leaves the lock in place.
TEST(SimVisaServices, LocksHoldForAProcessInAPidNamespaceOfItsOwn)
{
    // An exit code apart from the others the child uses: 0 when the write was refused as it should
    // be, 1 when it was not, 2 when a step of the test's own failed.
    constexpr int kNoNamespace = 77;
    Rack rack("resources:\n  VXI0::112::INSTR: {device: card, state_file: card.state}\n");
    Manager rm;
    const ViSession owner = Open(rm, "VXI0::112::INSTR", VI_EXCLUSIVE_LOCK);
    const ViSession other = Open(rm, "VXI0::112::INSTR");
    ASSERT_EQ(SetTimeout(owner, 30), VI_SUCCESS);
    ASSERT_EQ(SetTimeout(other, 30), VI_SUCCESS);
    int reason[2];  // why no namespace could be made: the child's errno
    ASSERT_EQ(pipe(reason), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The new namespace's first process is this one's next child.
        if (unshare(CLONE_NEWPID) != 0) {
            const int error = errno;
            // The exit code already says what happened, so the errno takes the pipe. If even that
            // cannot be written the child ends with 2, which counts as a failure and not as a
            // reason to skip.
            _exit(write(reason[1], &error, sizeof error) == sizeof error ? kNoNamespace : 2);
        }
        const pid_t inside = fork();
        // Works on a copy of the very session that holds the lock; having the handle must not be
        // enough to pass as the holder.
        if (inside == 0) _exit(Write(owner, "*RST\n") == VI_ERROR_RSRC_LOCKED ? 0 : 1);
        int status = -1;
        // WEXITSTATUS has a meaning for a normal exit alone, so a process ended by a signal is
        // reported as 2 instead of being passed on as if it had a code.
        if (inside < 0 || waitpid(inside, &status, 0) != inside || !WIFEXITED(status)) _exit(2);
        _exit(WEXITSTATUS(status));
    }
    // With this end closed, the read below cannot block once the child has ended: it gets the
    // errno or the end of the pipe.
    close(reason[1]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    int error = 0;
    // The pipe is read after the exit code says that something was written to it. A short read
    // leaves `refused` false, and the test then fails on the code 77 instead of skipping.
    const bool refused =
        WEXITSTATUS(status) == kNoNamespace && read(reason[0], &error, sizeof error) == sizeof error;
    close(reason[0]);
    if (refused) {
        GTEST_SKIP() << "no PID namespace can be made here: " << std::strerror(error)
                     << " (it takes root, and a container that lets its processes make namespaces)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write from the other PID namespace was not refused";
    // `other` belongs to the locking process, so a refusal here shows that the lock is still
    // recorded. The process inside, to which the holder's process id means nothing, might
    // otherwise have taken the lock for a dead one's and cleared it.
    EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED) << "the lock went";
    EXPECT_EQ(Query(owner, "*OPC?"), "1");
}

// Waits for a child, at most `limit`; false (and the child killed) when it has not ended by then.
bool EndsWithin(pid_t child, std::chrono::milliseconds limit, int& status)
{
    // A steady clock, so that a change of the system's time neither shortens nor stretches the
    // wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // With WNOHANG, waitpid returns 0 at once while the child runs, so the loop polls every 2
        // ms and can still give up in time.
        if (waitpid(child, &status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    // A killed child has to be collected too, or it stays as a zombie. `status` then tells of the
    // kill, so callers go by the return value first.
    waitpid(child, &status, 0);
    return false;
}

// A thread locks and unlocks in a loop, on a shared card and on one of this process alone, while
// the test forks: each child locks, opens and closes as a program's worker would, and ends.
TEST(SimVisaServices, ForkWhileAnotherThreadLocks)
{
    // The state file is what sets the two cards apart: the first is locked between processes, the
    // second within this process.
    Rack rack(
        "resources:\n  VXI0::1::INSTR: {device: card, state_file: card.state}\n"
        "  VXI0::2::INSTR: {device: card}\n");
    Manager rm;
    const ViSession shared = Open(rm, "VXI0::1::INSTR");
    const ViSession own = Open(rm, "VXI0::2::INSTR");
    // A session on the second card that the thread never touches, for the children to lock
    // through. A child has to get that lock even if the fork caught the thread holding it through
    // `own`, since the thread that would release it does not exist in the child.
    const ViSession forChild = Open(rm, "VXI0::2::INSTR");
    std::atomic<bool> stop{false};
    std::thread locker([&] {
        while (!stop) {
            for (const ViSession vi : {shared, own}) {
                // Negative statuses are errors in VISA, and zero and above are successes. The
                // shared card may be refused while a child holds it, and then there is nothing to
                // unlock.
                if (Lock(vi, VI_EXCLUSIVE_LOCK) >= 0) V().unlock(vi);
            }
        }
    });
    int hung = 0;
    int failed = 0;
    // Thirty forks, some 300 microseconds and a child's life apart, meet the thread at different
    // points of its loop. A mutex held at the moment of a fork would stay held in the child for
    // good, and the child would hang.
    for (int round = 0; round < 30; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The thread in the parent competes for this card, hence the longer wait of 500 ms.
            const ViStatus sharedLock = Lock(shared, VI_EXCLUSIVE_LOCK, VI_NULL_KEY, nullptr, 500);
            const ViStatus ownLock = Lock(forChild, VI_EXCLUSIVE_LOCK);
            ViSession again = VI_NULL;
            const ViStatus opened = V().open(rm.Get(), "VXI0::1::INSTR", VI_NO_LOCK, 0, &again);
            // On the shared card both getting the lock and being refused are right answers, as the
            // parent's thread may have it. The card of the process alone has no rival inside the
            // child, so there nothing but success will do.
            const bool fine = (sharedLock == VI_SUCCESS || sharedLock == VI_ERROR_RSRC_LOCKED) &&
                              ownLock == VI_SUCCESS && opened == VI_SUCCESS && V().close(again) == VI_SUCCESS;
            _exit(fine ? 0 : 1);
        }
        int status = 0;
        // The child's own waits come to little more than half a second, so one still running after
        // ten is stuck, not slow. Hung and failed children are counted apart, as they point to
        // different faults.
        if (!EndsWithin(child, std::chrono::seconds(10), status))
            ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    stop = true;
    // The thread uses `stop` and the sessions by reference, so it has to end before they go out of
    // scope.
    locker.join();
    EXPECT_EQ(hung, 0) << "children stuck after fork()";
    EXPECT_EQ(failed, 0);
}

// Two spellings of one simulator's address reach one instrument, and so meet in one lock: over
// its raw socket and over VXI-11.
TEST(SimVisaServices, LocksOnATcpInstrumentHoldWhateverTheHostsSpelling)
{
    // Port 0 asks for whichever port is free, so the real one has to be taken from the line that
    // the simulator prints.
    Simulator simulator({"--vxi11", "127.0.0.1:0"});
    const std::string port = std::to_string(simulator.Port());
    const std::string line = simulator.NextLine();
    const std::size_t at = line.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string vxi11 = std::to_string(std::atoi(line.c_str() + at + 10));
    // The same two ports appear under several names: the raw socket by localhost, and VXI-11 once
    // by localhost and once by number. The two GPIB-VXI entries differ in nothing but the host's
    // spelling.
    Rack rack("resources:\n  VXI0::24::INSTR: {tcp: 'localhost:" + port +
              "'}\n  GPIB-VXI0::1::INSTR: {vxi11: {host: localhost, port: " + vxi11 +
              "}}\n  GPIB-VXI0::2::INSTR: {vxi11: {host: 127.0.0.1, port: " + vxi11 + "}}\n");
    Manager rm;
    // `locker` takes the lock, and each of `others` has to run into it. The raw socket and VXI-11
    // are tried as separate groups.
    struct Case {
        std::string locker;
        std::vector<std::string> others;
    } cases[] = {
        {"TCPIP0::127.0.0.1::" + port + "::SOCKET",
         {"TCPIP0::localhost::" + port + "::SOCKET", "VXI0::24::INSTR"}},
        {"GPIB-VXI0::2::INSTR", {"GPIB-VXI0::1::INSTR"}},
    };
    for (const Case& c : cases) {
        const ViSession locker = Open(rm, c.locker.c_str());
        ASSERT_EQ(Lock(locker, VI_EXCLUSIVE_LOCK), VI_SUCCESS) << c.locker;
        for (const std::string& name : c.others) {
            const ViSession other = Open(rm, name.c_str());
            ASSERT_EQ(SetTimeout(other, 30), VI_SUCCESS);
            EXPECT_EQ(Lock(other, VI_SHARED_LOCK), VI_ERROR_RSRC_LOCKED) << name;
            EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED) << name;
            EXPECT_EQ(Attribute<ViUInt32>(other, VI_ATTR_RSRC_LOCK_STATE), VI_EXCLUSIVE_LOCK) << name;
            V().close(other);
        }
        EXPECT_EQ(V().unlock(locker), VI_SUCCESS);
        V().close(locker);
    }
}

// The registry's lines as another process might have left them: only a line whose process still
// holds its holder file keeps anyone out; the others go at the next change.
TEST(SimVisaServices, OnlyTheLinesOfLivingHoldersCount)
{
    Rack rack("resources:\n  VXI0::1::INSTR: {device: card, state_file: card.state}\n");
    // The name under which the registry is expected to list the card: its kind and the full path
    // of its state file, with links resolved. It has to match the library's own spelling, or the
    // stale lines below would be ignored for the wrong reason. The living line near the end, which
    // does refuse the lock, shows that it matches.
    const std::string instrument =
        "card " + std::filesystem::weakly_canonical(rack.Folder().Path("card.state")).string();
    const std::string folder = "/tmp/simvisa-" + std::to_string(getuid());
    Manager rm;
    const ViSession vi = Open(rm, "VXI0::1::INSTR");
    ASSERT_EQ(Lock(vi, VI_SHARED_LOCK), VI_SUCCESS);  // makes the registry
    ASSERT_EQ(V().unlock(vi), VI_SUCCESS);
    // Holder files named as the registry names them, each this run's own, as the registry's folder
    // is every process's of this user: one that no process holds, as a process killed with its
    // locks leaves it, and a living one, this test's.
    const auto holder = [&](int& fd) {
        std::string path = folder + "/holder-XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
        return path;
    };
    int unheld = -1;
    const std::string dead = holder(unheld);
    ASSERT_GE(unheld, 0);
    close(unheld);
    int held = -1;
    const std::string living = holder(held);
    ASSERT_GE(held, 0);
    // This flock, not the file's existence, is what makes the holder a living one.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string deadName = std::filesystem::path(dead).filename().string();
    const std::string livingName = std::filesystem::path(living).filename().string();
    // Every line begins with the instrument under test, so any of them would count against the
    // lock if its holder were accepted. They cover a dead or missing holder, holders that are
    // numbers or lead out of the folder, and lines of a living holder whose other fields are
    // wrong.
    const std::string stale[] = {
        instrument + "\t" + deadName + " 7 1 0 \n",                   // its process has ended
        instrument + "\tholder-nofile 7 1 0 \n",                      // no such holder
        instrument + "\t" + std::to_string(getppid()) + " 7 1 0 \n",  // a PID, as older lines had
        instrument + "\t0 7 1 0 \n",
        instrument + "\t-1 7 1 0 \n",
        instrument + "\t../locks 7 1 0 \n",
        instrument + "\t" + livingName + " x 1 0 \n",          // malformed fields
        instrument + "\t" + livingName + " 7 0 0 \n",          // holds nothing
        instrument + "\t" + livingName + " 7 1 0 key more\n",  // more than a line has
        instrument + "\n",
    };
    // Adds to the end of the registry under an exclusive flock, which goes when the descriptor is
    // closed. The library has to be able to take that lock for its own change afterwards, so the
    // descriptor must not stay open. ASSERT needs a function that returns nothing, and here it
    // leaves the lambda, not the test.
    const auto append = [&](const std::string& lines) {
        const int registry = open((folder + "/registry").c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        ASSERT_GE(registry, 0);
        ASSERT_EQ(flock(registry, LOCK_EX), 0);
        ASSERT_EQ(write(registry, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        close(registry);
    };
    for (const std::string& line : stale) append(line);
    // With no time to wait, one counted line among the ten would refuse this lock. Taking it is
    // also the change that sweeps the registry, which the next checks look into.
    EXPECT_EQ(Lock(vi, VI_EXCLUSIVE_LOCK, VI_NULL_KEY, nullptr, 0), VI_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(dead)) << "a dead holder's file stays";
    std::ifstream in(folder + "/registry");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& line : stale) EXPECT_EQ(text.find(line), std::string::npos) << line;
    EXPECT_EQ(V().unlock(vi), VI_SUCCESS);
    // The same form as the first stale line, with a holder whose file is locked. That alone
    // decides between being swept and keeping others out.
    append(instrument + "\t" + livingName + " 7 1 0 \n");
    EXPECT_EQ(Lock(vi, VI_EXCLUSIVE_LOCK, VI_NULL_KEY, nullptr, 0), VI_ERROR_RSRC_LOCKED);
    // The file is still there, still open, and its process alive, yet the line stops counting as
    // soon as the flock goes.
    flock(held, LOCK_UN);
    EXPECT_EQ(Lock(vi, VI_EXCLUSIVE_LOCK, VI_NULL_KEY, nullptr, 0), VI_SUCCESS);
    close(held);
    // The result is not looked at, as the library may have removed the file already along with its
    // line.
    unlink(living.c_str());
}

// Where the registry's folder is open to others, a lock on a shared instrument is refused, with
// the reason in the trace, rather than taken without keeping anyone out; the instruments of the
// process alone still lock. The folder is another user's, as only root can arrange.
TEST(SimVisaServices, ARegistryThatCannotBeUsedSafelyRefusesLocks)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    // A user of this run's own, whose registry folder no other run meets: no account has the
    // number, and the folder is made here, so that it is there and not that user's.
    uid_t other = 0;
    std::string folder;
    // Counts up until a number passes both checks. mkdir fails for a folder that exists, so its
    // success means that the folder is new. The start leaves room in a 32-bit uid_t: even a
    // process id of 4194304 gives 3004194304, below the limit of 4294967295.
    for (uid_t candidate = 3000000000U + static_cast<uid_t>(getpid()); folder.empty(); ++candidate) {
        const std::string path = "/tmp/simvisa-" + std::to_string(candidate);
        if (getpwuid(candidate) == nullptr && mkdir(path.c_str(), 0700) == 0) {
            other = candidate;
            folder = path;
        }
    }
    // Takes the folder away even when an ASSERT leaves the test early. The form of remove_all with
    // an error code is used because an exception from a destructor would end the program. The
    // child leaves by _exit and so does not run it.
    const struct RemovedAtEnd {
        std::string path;
        ~RemovedAtEnd()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{folder};
    std::filesystem::permissions(folder, std::filesystem::perms::all);  // open to everyone
    Rack rack(
        "resources:\n  VXI0::1::INSTR: {device: card, state_file: card.state}\n"
        "  VXI0::2::INSTR: {device: card}\n");
    // The child gives up root before it uses the rack, and as the other user it still has to reach
    // the state file and create the trace in this folder.
    std::filesystem::permissions(rack.Folder().path(), std::filesystem::perms::all);
    const std::string trace = rack.Folder().Path("trace.log");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child alone, and before its Manager is made, so that the trace holds the
        // child's calls.
        setenv("SIMVISA_TRACE", trace.c_str(), 1);
        // Root's rights go last: after setuid the process could no longer change its groups. Each
        // exit code from 2 to 6 names the step that failed, and the parent prints it.
        if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0) _exit(2);
        Manager rm;
        ViSession shared = VI_NULL;
        ViSession own = VI_NULL;
        if (V().open(rm.Get(), "VXI0::1::INSTR", VI_NO_LOCK, 0, &shared) != VI_SUCCESS ||
            V().open(rm.Get(), "VXI0::2::INSTR", VI_NO_LOCK, 0, &own) != VI_SUCCESS)
            _exit(3);
        // The status is a system error and not VI_ERROR_RSRC_LOCKED, since nobody holds the lock;
        // it is the keeping of it that cannot be assured.
        if (Lock(shared, VI_EXCLUSIVE_LOCK) != VI_ERROR_SYSTEM_ERROR) _exit(4);
        if (Lock(own, VI_EXCLUSIVE_LOCK) != VI_SUCCESS) _exit(5);
        // Without a lock the shared card still answers: it is locking that is refused, not use.
        _exit(Query(shared, "*OPC?") == "1" ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's step " << WEXITSTATUS(status);
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The trace has to name the folder and the reason, so a change to the library's wording has to
    // be made here too.
    EXPECT_NE(text.find("simvisa lock registry: " + folder + " is not a folder of this user's"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("= VI_ERROR_SYSTEM_ERROR"), std::string::npos) << text;
}

TEST(SimVisaServices, SharedLocksWithAccessKeys)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession first = Open(rm, "VXI0::112::INSTR");
    const ViSession second = Open(rm, "VXI0::112::INSTR");
    const ViSession outsider = Open(rm, "VXI0::112::INSTR");
    ASSERT_EQ(SetTimeout(outsider, 30), VI_SUCCESS);
    std::string key;
    EXPECT_EQ(Lock(first, VI_SHARED_LOCK, "bench-7", &key), VI_SUCCESS);
    EXPECT_EQ(key, "bench-7");
    // A request without a key asks for a shared lock with a new key, which cannot join the one
    // already there, and another key fares no better. Only "bench-7" lets the second session in.
    EXPECT_EQ(Lock(second, VI_SHARED_LOCK, VI_NULL_KEY), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Lock(second, VI_SHARED_LOCK, "bench-8"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Lock(second, VI_SHARED_LOCK, "bench-7", &key), VI_SUCCESS);
    EXPECT_EQ(Attribute<ViUInt32>(outsider, VI_ATTR_RSRC_LOCK_STATE), VI_SHARED_LOCK);
    EXPECT_EQ(Query(second, "*OPC?"), "1");
    EXPECT_EQ(Write(outsider, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    // A session that shares the lock may take it exclusively; the others that share it wait.
    EXPECT_EQ(Lock(first, VI_EXCLUSIVE_LOCK), VI_SUCCESS);
    // Set just before the first operation of this session that is expected to wait in vain.
    ASSERT_EQ(SetTimeout(second, 30), VI_SUCCESS);
    EXPECT_EQ(Write(second, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    // The key comes back although none was passed, since this session already shares the lock
    // under it. `first` now holds two shared locks and one exclusive.
    EXPECT_EQ(Lock(first, VI_SHARED_LOCK, VI_NULL_KEY, &key), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(key, "bench-7");
    // The unlocks count down from two shared and one exclusive. This one ends the exclusive lock,
    // so `second` can work again; the next leaves one shared lock, and the third, the last,
    // returns plain VI_SUCCESS.
    EXPECT_EQ(V().unlock(first), VI_SUCCESS_NESTED_SHARED);  // the exclusive lock first
    EXPECT_EQ(Query(second, "*OPC?"), "1");
    EXPECT_EQ(V().unlock(first), VI_SUCCESS_NESTED_SHARED);
    EXPECT_EQ(V().unlock(first), VI_SUCCESS);
    EXPECT_EQ(V().unlock(second), VI_SUCCESS);
    // The card is free only now, after both sessions that shared the lock have let go.
    EXPECT_EQ(Attribute<ViUInt32>(outsider, VI_ATTR_RSRC_LOCK_STATE), VI_NO_LOCK);
    // A key of its own when none is asked for; none with a blank in it.
    EXPECT_EQ(Lock(second, VI_SHARED_LOCK, VI_NULL_KEY, &key), VI_SUCCESS);
    // The key that the library made up has to be a working one, so another session joins with it.
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(Lock(first, VI_SHARED_LOCK, key.c_str()), VI_SUCCESS);
    // The card is locked under another key at this point, so the status also shows that the form
    // of a key is judged before the lock is.
    EXPECT_EQ(Lock(outsider, VI_SHARED_LOCK, "a key"), VI_ERROR_INV_ACCESS_KEY);
}

TEST(SimVisaServices, StatusByte)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    const auto stb = [&] {
        // Starts at a value that no status byte can have, so a call that succeeds without writing
        // one shows up.
        ViUInt16 status = 0xFFFF;
        EXPECT_EQ(V().readSTB(card, &status), VI_SUCCESS);
        return status;
    };
    EXPECT_EQ(stb(), 0);
    ASSERT_EQ(Write(card, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(stb(), 0x10);  // an answer waits
    // Taking the answer clears the message-available bit, so the next value shows the error alone.
    Read(card);
    ASSERT_EQ(Write(card, "BAD\n"), VI_SUCCESS);
    // The unknown command has left an error in the card's queue, and bit 2 reports it.
    EXPECT_EQ(stb(), 0x04);
    ASSERT_EQ(Write(card, "*ESE 32;*SRE 36\n"), VI_SUCCESS);
    // The error of BAD is still recorded in the event status register, where command errors are
    // bit 5. *ESE 32 lets it through as 0x20 in the status byte, and *SRE 36 (32 + 4) enables both
    // bits for service, which adds 0x40: 0x40 + 0x20 + 0x04 = 0x64.
    EXPECT_EQ(stb(), 0x64);
    // The same byte in decimal, 6 * 16 + 4 = 100. The answer to *STB? itself was not yet waiting
    // when the byte was taken, so 0x10 is not in it.
    EXPECT_EQ(Query(card, "*STB?"), "100");
    // A device clear leaves the status as it is.
    ASSERT_EQ(V().clear(card), VI_SUCCESS);
    EXPECT_EQ(stb(), 0x64);
    ASSERT_EQ(Write(card, "*CLS\n"), VI_SUCCESS);
    // *CLS empties the error queue and the event status register, and with them go all three bits,
    // although the *ESE and *SRE masks stay set.
    EXPECT_EQ(stb(), 0);
    EXPECT_EQ(V().readSTB(card, nullptr), VI_ERROR_INV_PARAMETER);
}

namespace {

// Never expected to do anything: the test that uses it raises no request and needs just an address
// to install and remove.
ViStatus VI_FUNC Handler(ViSession, ViEventType, ViEvent, ViAddr)
{
    return VI_SUCCESS;
}

// An answer that the instrument is still working on sets no message-available bit.
TEST(SimVisaServices, StatusByteWaitsForADelayedAnswer)
{
    Rack rack(R"yaml(
resources:
  VXI0::112::INSTR: {device: card, faults: {commands: {'^\*IDN\?': {delay_ms: 600000}}}}
)yaml");
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    // The delay is 600000 ms, ten minutes, so the answer cannot arrive during the test. The write
    // still returns at once, as the delay holds back the answer and not the call.
    ASSERT_EQ(Write(card, "*IDN?\n"), VI_SUCCESS);
    ViUInt16 status = 0xFFFF;
    EXPECT_EQ(V().readSTB(card, &status), VI_SUCCESS);
    EXPECT_EQ(status, 0);
}

// What a service-request handler saw: it reads the status byte, as such handlers do.
struct Heard {
    int calls = 0;
    ViSession session = VI_NULL;
    ViEventType type = 0;
    // Read from the event object, where `type` is the handler's own argument; the two should
    // agree.
    ViEventType contextType = 0;
    ViUInt16 status = 0;
};

ViStatus VI_FUNC Recorder(ViSession vi, ViEventType type, ViEvent event, ViAddr userHandle)
{
    // Relies on the handler having been installed with the address of a Heard. The two calls below
    // go back into the library on the same session, so they would get stuck if the library kept it
    // locked while calling a handler. Their statuses are not checked; a failure leaves zeros,
    // which the test's comparisons catch.
    Heard& heard = *static_cast<Heard*>(userHandle);
    ++heard.calls;
    heard.session = vi;
    heard.type = type;
    V().getAttribute(event, VI_ATTR_EVENT_TYPE, &heard.contextType);
    V().readSTB(vi, &heard.status);
    return VI_SUCCESS;
}

}  // namespace

// Walks through enabling, waiting, disabling and handlers without a request ever being raised, so
// it is the statuses of the calls themselves that are checked.
TEST(SimVisaServices, ServiceRequestEvents)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
    EXPECT_EQ(V().enableEvent(card, 0x3FFF200Fu, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT);
    // A handler has to be installed before its mechanism can be enabled; further down, the same
    // call succeeds once one is.
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_ERROR_HNDLR_NINSTALLED);
    // Both start at 1 so that the check after the time-out can tell a type that was reset to 0
    // from one left alone.
    ViEventType type = 1;
    ViEvent event = 1;
    EXPECT_EQ(V().waitOnEvent(card, VI_EVENT_SERVICE_REQ, 10, &type, &event), VI_ERROR_TMO);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(V().discardEvents(card, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_QUEUE_EMPTY);
    EXPECT_EQ(V().disableEvent(card, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS);
    EXPECT_EQ(V().disableEvent(card, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_EVENT_DIS);
    // Waiting for an event that is not enabled is an error of its own, not a time-out.
    EXPECT_EQ(V().waitOnEvent(card, VI_EVENT_SERVICE_REQ, 10, &type, &event), VI_ERROR_NENABLED);
    int user = 0;
    EXPECT_EQ(V().installHandler(card, VI_EVENT_SERVICE_REQ, Handler, &user), VI_SUCCESS);
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    // A handler is known by its function together with its user handle, so the right function with
    // a null handle does not match the pair installed with `&user`.
    EXPECT_EQ(V().uninstallHandler(card, VI_EVENT_SERVICE_REQ, Handler, nullptr), VI_ERROR_INV_HNDLR_REF);
    EXPECT_EQ(V().uninstallHandler(card, VI_EVENT_SERVICE_REQ, Handler, &user), VI_SUCCESS);
    EXPECT_EQ(V().uninstallHandler(card, VI_EVENT_SERVICE_REQ, nullptr, nullptr), VI_ERROR_INV_HNDLR_REF);
}

// The card requests service when a bit that *SRE enables comes on; every session on it hears.
TEST(SimVisaServices, ServiceRequestsReachEverySessionOnTheCard)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession writer = Open(rm, "VXI0::112::INSTR");
    const ViSession listener = Open(rm, "VXI0::112::INSTR");
    const ViSession meter = Open(rm, "GPIB0::9::INSTR");
    for (ViSession vi : {writer, listener, meter})
        ASSERT_EQ(V().enableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "*SRE 4\n"), VI_SUCCESS);  // error available
    // Two errors, but the bit comes on once, so each queue gets one event. A second one would turn
    // the status of the waits below into VI_SUCCESS_QUEUE_NEMPTY.
    ASSERT_EQ(Write(writer, "BAD;BAD\n"), VI_SUCCESS);
    ViEventType type = 0;
    ViEvent event = VI_NULL;
    for (ViSession vi : {writer, listener}) {
        EXPECT_EQ(V().waitOnEvent(vi, VI_ALL_ENABLED_EVENTS, 0, &type, &event), VI_SUCCESS);
        EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(Attribute<ViEventType>(event, VI_ATTR_EVENT_TYPE), VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(V().close(event), VI_SUCCESS);
        // The event object is the waiter's to close, and closing it ends its handle.
        EXPECT_EQ(V().close(event), VI_ERROR_INV_OBJECT);
    }
    EXPECT_EQ(V().waitOnEvent(meter, VI_EVENT_SERVICE_REQ, 0, &type, &event), VI_ERROR_TMO);
    // The bit stays on: no new request until it has gone off.
    ASSERT_EQ(Write(writer, "BAD\n"), VI_SUCCESS);
    EXPECT_EQ(V().waitOnEvent(listener, VI_EVENT_SERVICE_REQ, 10, &type, &event), VI_ERROR_TMO);
    ASSERT_EQ(Write(writer, "*CLS\n"), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "BAD\n"), VI_SUCCESS);
    // *CLS;BAD puts the bit off and on again within one message. With the BAD before it, that
    // makes two events in the listener's queue, so the next wait takes one and reports that
    // another is left.
    ASSERT_EQ(Write(writer, "*CLS;BAD\n"), VI_SUCCESS);
    EXPECT_EQ(V().waitOnEvent(listener, VI_EVENT_SERVICE_REQ, 0, &type, nullptr), VI_SUCCESS_QUEUE_NEMPTY);
    // Drops the second event; the wait after it proves the queue empty.
    EXPECT_EQ(V().discardEvents(listener, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    EXPECT_EQ(V().waitOnEvent(listener, VI_EVENT_SERVICE_REQ, 0, &type, nullptr), VI_ERROR_TMO);

    // A handler runs once the call that raised the request lets go, and may use its session.
    Heard heard;
    ASSERT_EQ(V().installHandler(listener, VI_EVENT_SERVICE_REQ, Recorder, &heard), VI_SUCCESS);
    ASSERT_EQ(V().enableEvent(listener, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "*CLS;BAD\n"), VI_SUCCESS);
    // Looked at right after Write returns, without waiting, so the handler has to have run by
    // then.
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.session, listener);
    EXPECT_EQ(heard.type, VI_EVENT_SERVICE_REQ);
    EXPECT_EQ(heard.contextType, VI_EVENT_SERVICE_REQ);
    // 0x40 for the request and 0x04 for the error that caused it. Reading the byte in the handler
    // does not wait for the writer to do anything more.
    EXPECT_EQ(heard.status, 0x44);
    // The queue is still enabled for this session, so the next request has somewhere to go; it is
    // the handler that must not be called, and the count stays at 1.
    ASSERT_EQ(V().enableEvent(listener, VI_EVENT_SERVICE_REQ, VI_SUSPEND_HNDLR, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "*CLS;BAD\n"), VI_SUCCESS);
    EXPECT_EQ(heard.calls, 1);
}

// Errors that a fault puts in the queue request service at once, as the card's own do.
TEST(SimVisaServices, InjectedErrorsRequestServiceAtOnce)
{
    Rack rack(R"yaml(
resources:
  VXI0::112::INSTR: {device: card, faults: {commands: {'^ROUT:OPEN': {error: ['-222,"Data out of range"']}}}}
)yaml");
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    ASSERT_EQ(V().enableEvent(card, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Write(card, "*SRE 4\n"), VI_SUCCESS);
    ASSERT_EQ(Write(card, "ROUT:OPEN (@02)\n"), VI_SUCCESS);
    ViEventType type = 0;
    // With a time-out of 0 the event has to be in the queue already when the write returns.
    EXPECT_EQ(V().waitOnEvent(card, VI_EVENT_SERVICE_REQ, 0, &type, nullptr), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
}

// A wait ends when the request comes from another thread's session.
TEST(SimVisaServices, WaitEndsWhenTheRequestComes)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession writer = Open(rm, "VXI0::112::INSTR");
    const ViSession waiter = Open(rm, "VXI0::112::INSTR");
    ASSERT_EQ(V().enableEvent(waiter, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "*SRE 4\n"), VI_SUCCESS);
    // The pause lets the main thread reach its wait first. If it does not, the event is queued and
    // the wait finds it there, so the test does not depend on the timing to pass.
    std::thread request([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Write(writer, "BAD\n"), VI_SUCCESS);
    });
    ViEventType type = 0;
    // An infinite wait, so that nothing but the request can end it; a lost wake-up would show as a
    // hang.
    EXPECT_EQ(V().waitOnEvent(waiter, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, &type, nullptr), VI_SUCCESS);
    request.join();
}

// Closing a session, or its manager, ends another thread's wait on its events at once.
TEST(SimVisaServices, ClosingEndsAWaitOnTheSession)
{
    Rack rack(kRack);
    for (const bool closeManager : {false, true}) {
        // A new manager for each pass, as the second pass closes the manager itself, which takes
        // the sessions opened through it along.
        Manager rm;
        const ViSession waiter = Open(rm, "VXI0::112::INSTR");
        ASSERT_EQ(V().enableEvent(waiter, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        ViEventType type = 0;
        ViEvent event = VI_NULL;
        std::thread wait([&] {
            EXPECT_EQ(V().waitOnEvent(waiter, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, &type, &event),
                      VI_ERROR_INV_OBJECT);
        });
        // Time for the thread to get into its wait. Should the close come first, the thread meets
        // a handle that is no longer valid and gets the same status.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(V().close(closeManager ? rm.Get() : waiter), VI_SUCCESS) << closeManager;
        wait.join();
        // Read after the join, as the thread hands this variable to the library.
        EXPECT_EQ(event, VI_NULL) << closeManager;
    }
}

TEST(SimVisaServices, GpibRemoteEnableAndTrigger)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession meter = Open(rm, "GPIB0::9::INSTR");
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    // The state is not known until a call has set it; each call after that is followed by reading
    // back what it set.
    EXPECT_EQ(Attribute<ViInt16>(meter, VI_ATTR_GPIB_REN_STATE), VI_STATE_UNKNOWN);
    EXPECT_EQ(V().gpibControlREN(meter, VI_GPIB_REN_ASSERT_ADDRESS), VI_SUCCESS);
    EXPECT_EQ(Attribute<ViInt16>(meter, VI_ATTR_GPIB_REN_STATE), VI_STATE_ASSERTED);
    EXPECT_EQ(V().gpibControlREN(meter, VI_GPIB_REN_DEASSERT_GTL), VI_SUCCESS);
    EXPECT_EQ(Attribute<ViInt16>(meter, VI_ATTR_GPIB_REN_STATE), VI_STATE_UNASSERTED);
    // 7 lies just past the last of the modes, while the call below it passes a good mode to an
    // interface that has no remote enable line.
    EXPECT_EQ(V().gpibControlREN(meter, 7), VI_ERROR_INV_MODE);
    EXPECT_EQ(V().gpibControlREN(card, VI_GPIB_REN_ASSERT), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(V().assertTrigger(card, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
    EXPECT_EQ(V().assertTrigger(card, 3), VI_ERROR_INV_PROT);
}

namespace {

// An event object's attributes as a handler or a wait sees them.
struct EventSeen {
    ViEventType type = 0;
    ViStatus status = VI_SUCCESS;
    // The job, buffer and count are filled in for I/O completions and stay zero for other events.
    ViJobId job = 0;
    ViAddr buffer = nullptr;
    // As wide as the library's return count, since getAttribute writes through an untyped pointer.
    ViUInt64 count = 0;
    std::string operation;
    int calls = 0;
};

// Type, status and operation name are read from any event. The rest depends on the type just read:
// a completion has to give its job, buffer and count, and any other event has to refuse the job.
// `calls` is left alone, so it counts handler calls and not events taken from a queue.
void ReadEvent(ViEvent event, EventSeen& seen)
{
    char operation[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(V().getAttribute(event, VI_ATTR_EVENT_TYPE, &seen.type), VI_SUCCESS);
    EXPECT_EQ(V().getAttribute(event, VI_ATTR_STATUS, &seen.status), VI_SUCCESS);
    EXPECT_EQ(V().getAttribute(event, VI_ATTR_OPER_NAME, operation), VI_SUCCESS);
    seen.operation = operation;
    if (seen.type == VI_EVENT_IO_COMPLETION) {
        EXPECT_EQ(V().getAttribute(event, VI_ATTR_JOB_ID, &seen.job), VI_SUCCESS);
        EXPECT_EQ(V().getAttribute(event, VI_ATTR_BUFFER, &seen.buffer), VI_SUCCESS);
        EXPECT_EQ(V().getAttribute(event, VI_ATTR_RET_COUNT, &seen.count), VI_SUCCESS);
    } else {
        ViJobId job = 0;
        EXPECT_EQ(V().getAttribute(event, VI_ATTR_JOB_ID, &job), VI_ERROR_NSUP_ATTR);
    }
}

ViStatus VI_FUNC EventRecorder(ViSession, ViEventType, ViEvent event, ViAddr userHandle)
{
    // Each call overwrites what the last one saw, so a test reads the latest event here and the
    // number of them in `calls`.
    EventSeen& seen = *static_cast<EventSeen*>(userHandle);
    ++seen.calls;
    ReadEvent(event, seen);
    return VI_SUCCESS;
}

// The next I/O completion of the session's queue.
EventSeen Completion(ViSession vi, ViUInt32 timeout = 2000)
{
    EventSeen seen;
    ViEventType type = 0;
    ViEvent event = VI_NULL;
    EXPECT_EQ(V().waitOnEvent(vi, VI_EVENT_IO_COMPLETION, timeout, &type, &event), VI_SUCCESS);
    // The EXPECT above reports a failed wait but does not stop; going back with the defaults
    // spares the checks on a null event, and the caller's comparisons fail in their turn.
    if (event == VI_NULL) return seen;
    ReadEvent(event, seen);
    EXPECT_EQ(V().close(event), VI_SUCCESS);
    return seen;
}

}  // namespace

// A failed operation raises an exception event, for handlers only, with its status and name.
TEST(SimVisaServices, ExceptionEventsReachTheirHandlers)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    // Reads with no answer to fetch are this test's way of failing on purpose, and each takes the
    // whole time-out.
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_TMO_VALUE, 10), VI_SUCCESS);
    EventSeen seen;
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_EXCEPTION, VI_QUEUE, VI_NULL), VI_ERROR_INV_MECH);
    EXPECT_EQ(V().enableEvent(card, VI_EVENT_EXCEPTION, VI_HNDLR, VI_NULL), VI_ERROR_HNDLR_NINSTALLED);
    ASSERT_EQ(V().installHandler(card, VI_EVENT_EXCEPTION, EventRecorder, &seen), VI_SUCCESS);
    // Installed but not enabled: a failure calls nothing.
    EXPECT_EQ(ReadStatus(card), VI_ERROR_TMO);
    EXPECT_EQ(seen.calls, 0);
    ASSERT_EQ(V().enableEvent(card, VI_EVENT_EXCEPTION, VI_HNDLR, VI_NULL), VI_SUCCESS);
    // A call that succeeds raises nothing, so the count is still 0 with the handler enabled.
    EXPECT_EQ(Query(card, "*OPC?"), "1");
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(ReadStatus(card), VI_ERROR_TMO);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.type, VI_EVENT_EXCEPTION);
    EXPECT_EQ(seen.status, VI_ERROR_TMO);
    EXPECT_EQ(seen.operation, "viRead");
    // A refused argument counts as a failure like a time-out does, and the event's operation name
    // changes to match.
    EXPECT_EQ(V().flush(card, 0x100), VI_ERROR_INV_MASK);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.operation, "viFlush");
    // Service requests keep handlers of their own.
    EXPECT_EQ(V().uninstallHandler(card, VI_EVENT_SERVICE_REQ, EventRecorder, &seen), VI_ERROR_INV_HNDLR_REF);
    EXPECT_EQ(V().uninstallHandler(card, VI_EVENT_EXCEPTION, EventRecorder, &seen), VI_SUCCESS);
    // The event is still enabled here, but with its handler gone a failure calls nothing.
    EXPECT_EQ(ReadStatus(card), VI_ERROR_TMO);
    EXPECT_EQ(seen.calls, 2);
}

// An asynchronous transfer ends in an I/O completion event that says how it went.
TEST(SimVisaServices, AsynchronousTransfersEndInCompletionEvents)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    ASSERT_EQ(V().enableEvent(card, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL), VI_SUCCESS);
    // A named string and not a temporary, as the transfer may still be reading it after writeAsync
    // has returned; the completion also reports its address.
    const std::string query = "*IDN?\n";
    ViJobId writeJob = 0;
    ASSERT_EQ(V().writeAsync(card, reinterpret_cast<const unsigned char*>(query.data()),
                             static_cast<ViUInt32>(query.size()), &writeJob),
              VI_SUCCESS);
    EventSeen wrote = Completion(card);
    EXPECT_EQ(wrote.job, writeJob);
    EXPECT_EQ(wrote.status, VI_SUCCESS);
    EXPECT_EQ(wrote.count, query.size());
    EXPECT_EQ(wrote.operation, "viWriteAsync");
    EXPECT_EQ(wrote.buffer, static_cast<const void*>(query.data()));
    unsigned char answer[64] = {};
    ViJobId readJob = 0;
    // The buffer has room for 64 characters and the answer has 15, so the read ends with the
    // answer and not with a full buffer.
    ASSERT_EQ(V().readAsync(card, answer, sizeof answer, &readJob), VI_SUCCESS);
    EXPECT_NE(readJob, writeJob);
    EventSeen read = Completion(card);
    EXPECT_EQ(read.job, readJob);
    EXPECT_EQ(read.status, VI_SUCCESS);
    EXPECT_EQ(read.operation, "viReadAsync");
    EXPECT_EQ(read.buffer, static_cast<void*>(answer));
    // Built from the count in the event, which says how much of the buffer belongs to this read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer), read.count), "KV,M4410,0,1.0\n");
    // Ended: too late to terminate; an unknown job, or another session's, is no job.
    EXPECT_EQ(V().terminate(card, 0, readJob), VI_ERROR_INV_JOB_ID);
    EXPECT_EQ(V().terminate(card, 0, 0x7FFFFFFF), VI_ERROR_INV_JOB_ID);
    EXPECT_EQ(V().readAsync(card, nullptr, 5, &readJob), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(V().readAsync(424242, answer, 5, &readJob), VI_ERROR_INV_OBJECT);

    // A read that waits for an answer ends when terminated, with VI_ERROR_ABORT, through a handler.
    const ViSession other = Open(rm, "VXI0::112::INSTR");
    // No query is sent from here on, so a read finds no answer and left alone would end in a
    // time-out after 300 ms. An abort status therefore shows that terminate ended it.
    ASSERT_EQ(V().setAttribute(card, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    EventSeen aborted;
    ASSERT_EQ(V().installHandler(card, VI_EVENT_IO_COMPLETION, EventRecorder, &aborted), VI_SUCCESS);
    // The queue enabled at the start stays on, so the aborted read is reported both ways:
    // Completion takes it from the queue and the handler records it.
    ASSERT_EQ(V().enableEvent(card, VI_EVENT_IO_COMPLETION, VI_HNDLR, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(V().readAsync(card, answer, sizeof answer, &readJob), VI_SUCCESS);
    // A job belongs to the session that started it. This refusal must also leave the read running,
    // or the terminate after it would find no job.
    EXPECT_EQ(V().terminate(other, 0, readJob), VI_ERROR_INV_JOB_ID);
    EXPECT_EQ(V().terminate(card, 0, readJob), VI_SUCCESS);
    EventSeen queued = Completion(card);
    EXPECT_EQ(queued.status, VI_ERROR_ABORT);
    EXPECT_EQ(queued.job, readJob);

    // A session closed while its transfer runs takes the transfer with it: once the close has
    // waited for it, only the terminated read has called the handler.
    ASSERT_EQ(V().readAsync(card, answer, sizeof answer, &readJob), VI_SUCCESS);
    EXPECT_EQ(V().close(card), VI_SUCCESS);
    EXPECT_EQ(aborted.calls, 1);
    EXPECT_EQ(aborted.status, VI_ERROR_ABORT);
}
