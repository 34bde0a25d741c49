// libsimvisa.so as its callers see it: loaded by path, called through its C functions, with
// small real descriptions as fixtures.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simvisa_messages.h"
#include "support/LoopbackListener.h"
#include "support/SimVisa.h"
#include "support/Simulator.h"
#include "support/TcpClient.h"
#include "support/TricklingDevice.h"

namespace {

using namespace simvisa_test;
using Clock = std::chrono::steady_clock;

const Visa& V()
{
    return Visa::Get();
}

// Opens with no access mode and no open time-out, and compares the status with `expected`, so a
// test of a failing open passes the error it wants. A mismatch is reported but does not stop the
// test. The handle stays VI_NULL unless the call writes one. Nobody has to close the session: it
// ends with its manager.
ViSession OpenSession(const Manager& rm, const char* name, ViStatus expected = VI_SUCCESS)
{
    ViSession vi = VI_NULL;
    EXPECT_EQ(V().open(rm.Get(), name, VI_NULL, VI_NULL, &vi), expected) << name;
    return vi;
}

// Walks a whole find list: the first name comes from findRsrc, the others from findNext, in the
// order the library gives them. Callers that expect a failure pass `status` and check it
// themselves, since a failing search only returns an empty vector here.
std::vector<std::string> FindAll(const Manager& rm, const char* expression, ViStatus* status = nullptr)
{
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN];
    const ViStatus result = V().findRsrc(rm.Get(), expression, &list, &count, name);
    if (status) *status = result;
    std::vector<std::string> names;
    // Errors are negative and warnings positive, so a search that ends with a warning is still
    // walked. After an error there is no list to step through or to close.
    if (result < 0) return names;
    names.push_back(name);
    // The count includes the name already delivered, so the loop starts at 1: a count of 4 means
    // three calls of findNext. The call after the loop then has to fail, which shows that the
    // count was not too small.
    for (ViUInt32 i = 1; i < count; ++i) {
        EXPECT_EQ(V().findNext(list, name), VI_SUCCESS);
        names.push_back(name);
    }
    EXPECT_EQ(V().findNext(list, name), VI_ERROR_RSRC_NFOUND) << "past the last of " << expression;
    EXPECT_EQ(V().close(list), VI_SUCCESS);
    return names;
}

// The rack shared by most tests below. Statuses are raw 32-bit values, where the top bit marks an
// error: 0xBFFF003E is VI_ERROR_IO, 0xBFFF0011 is VI_ERROR_RSRC_NFOUND and 0x3FFF0084 is the
// warning VI_WARN_NSUP_ATTR_STATE. ASRL1 is listed by a search although its open fails. VXI0::7
// describes no VI_ATTR_VXI_LA, and OpenAndAttributeFaults counts on that; FindExpressions counts
// on the order of the four names.
const char* const kRack = R"yaml(
spec: "1.1"
resources:
  VXI0::24::INSTR:
    device: card
    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 24, VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2}
  GPIB0::9::14::INSTR:
    device: card
    attributes: {VI_ATTR_INTF_TYPE: 1, VI_ATTR_GPIB_PRIMARY_ADDR: 9, VI_ATTR_GPIB_SECONDARY_ADDR: 14}
  VXI0::7::INSTR:
    device: card
    attributes: {VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: -1, VI_ATTR_MANF_ID: 0xFFF, VI_ATTR_MODEL_CODE: 604}
    faults:
      viGetAttribute: {VI_ATTR_MANF_ID: 0xBFFF003E, VI_ATTR_MODEL_CODE: 0x3FFF0084}
  ASRL1::INSTR:
    device: card
    faults: {viOpen: 0xBFFF0011}
)yaml";

TEST(SimVisa, BundledDescriptionHasOneCard)
{
    // The description is chosen when a manager is opened, so the variable has to be gone before
    // `rm` is made. Without it the library uses its bundled description.
    unsetenv("SIMVISA_CONFIG");
    Manager rm;
    ASSERT_EQ(rm.Status(), VI_SUCCESS);
    EXPECT_EQ(FindAll(rm, "?*INSTR"), std::vector<std::string>{"VXI0::112::INSTR"});
    const ViSession vi = OpenSession(rm, "VXI0::112::INSTR");
    // `isSigned` picks the type through which the two bytes are read back. It matters only from
    // 0x8000 up: a slot of -1 would read as 65535 unsigned, while 0xFC1 is 4033 either way.
    struct {
        ViAttr attribute;
        std::int64_t value;
        bool isSigned;
    } const expected[] = {
        {VI_ATTR_SLOT, 3, true},         {VI_ATTR_VXI_LA, 112, true},        {VI_ATTR_INTF_TYPE, 2, false},
        {VI_ATTR_MANF_ID, 0xFC1, false}, {VI_ATTR_MODEL_CODE, 0xFF2, false}, {VI_ATTR_INTF_NUM, 0, false}};
    for (const auto& entry : expected) {
        // A 16-bit attribute writes 16 bits: the bytes beyond keep their pattern.
        unsigned char value[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        ASSERT_EQ(V().getAttribute(vi, entry.attribute, value), VI_SUCCESS) << std::hex << entry.attribute;
        std::int16_t signedValue;
        std::uint16_t unsignedValue;
        // The bytes are copied out because `value` is a plain byte array, which may not be aligned
        // for a 16-bit read through a cast pointer.
        std::memcpy(&signedValue, value, 2);
        std::memcpy(&unsignedValue, value, 2);
        EXPECT_EQ(entry.isSigned ? signedValue : unsignedValue, entry.value) << std::hex << entry.attribute;
        EXPECT_EQ(value[2], 0xAA);
        EXPECT_EQ(value[3], 0xAA);
    }
    ViUInt16 primary = 0;
    // A VXI resource has no GPIB address, so the attribute is refused as unsupported rather than
    // answered with 0.
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_GPIB_PRIMARY_ADDR, &primary), VI_ERROR_NSUP_ATTR);
    char name[VI_FIND_BUFLEN];
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "VXI0::112::INSTR");
    ViUInt32 timeout = 0;
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    // The time-out of a new session in milliseconds, before any setAttribute.
    EXPECT_EQ(timeout, 2000u);
    EXPECT_EQ(Query(vi, "*IDN?"), "KV,M4410,0,1.0");
}

// The bundled card keeps its relays in the user's state folder, found as XDG has it.
TEST(SimVisa, BundledCardKeepsItsRelaysInTheUsersStateFolder)
{
    const TempFolder home;
    // Copied at once, because a later setenv or unsetenv may invalidate the text that getenv
    // points to. For the same reason `given` is used further down only to tell whether the
    // variable was set, and its value comes from `savedState`.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* given = std::getenv("XDG_STATE_HOME");
    const std::string savedState = given ? given : "";
    // Has to outlive `cases`, whose first entry keeps a pointer to its characters.
    const std::string absolute = home.Path("xdg");
    // An absolute XDG_STATE_HOME is used as it is. An unset one and a relative one both lead to
    // .local/state under HOME.
    struct {
        const char* state;  // XDG_STATE_HOME, or unset
        std::string file;
    } cases[] = {
        {absolute.c_str(), home.Path("xdg/kvm4410sfp/relays.state")},
        {nullptr, home.Path(".local/state/kvm4410sfp/relays.state")},
        {"relative/state", home.Path(".local/state/kvm4410sfp/relays.state")},
    };
    setenv("HOME", home.Path("").c_str(), 1);
    // Each case needs a fresh load, so that the changed environment is looked at again. That is
    // why a manager on another description is opened and closed between setting the variables and
    // opening the manager under test. In that inner block the manager goes first and the rack
    // after it, both before the bundled description is loaded.
    for (const auto& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        {
            Rack other("resources:\n  VXI0::1::INSTR: {device: card}\n");  // the next load is the bundled one
            Manager rm;
        }
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::112::INSTR");
        EXPECT_EQ(Query(vi, "ROUT:CLOS (@12);ROUT:CLOS? (@12)"), "1") << c.file;
        std::ifstream in(c.file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One line per row and one digit per column: channel 12 is row 1, column 2, hence the
        // third digit of the second line. The file is read while the session is still open, so the
        // change must have been saved by the time the query was answered.
        EXPECT_EQ(text, "0000\n0010\n0000\n0000\n") << c.file;
        // The second and third cases use the same path. Were the folder left behind, the third
        // would start from the second's file and could pass without saving anything.
        std::filesystem::remove_all(std::filesystem::path(c.file).parent_path());
    }
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    setenv("HOME", savedHome.c_str(), 1);
    if (given)
        setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// Where the user's state folder cannot be made (a home that is a file, or in a place where nothing
// can be made), the bundled card still works, its relays in memory.
TEST(SimVisa, BundledCardWithoutAUsableHomeKeepsItsRelaysInMemory)
{
    const TempFolder scratch;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* given = std::getenv("XDG_STATE_HOME");
    const std::string savedState = given ? given : "";
    unsetenv("XDG_STATE_HOME");
    // The first home is a regular file, so no folder can be made below it; the second lies in
    // /proc, where none can be created either.
    for (const std::string& home : {scratch.Write("home", "a file\n"), std::string("/proc/no-home")}) {
        setenv("HOME", home.c_str(), 1);
        {
            Rack other("resources:\n  VXI0::1::INSTR: {device: card}\n");  // the next load is the bundled one
            Manager rm;
        }
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::112::INSTR");
        EXPECT_EQ(Query(vi, "ROUT:CLOS (@12);ROUT:CLOS? (@12)"), "1") << home;
        // The error queue must stay empty: a card that falls back to memory does not report the
        // missing file as an error of the command.
        EXPECT_EQ(Query(vi, "ROUT:OPEN (@12);SYST:ERR?"), "0,\"No error\"") << home;
        EXPECT_EQ(Query(vi, "ROUT:CLOS? (@12)"), "0") << home;
    }
    setenv("HOME", savedHome.c_str(), 1);
    // No unset is needed here: the variable was removed before the loop, so it has to be restored
    // only if it existed.
    if (given) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
}

TEST(SimVisa, FindExpressions)
{
    Rack rack(kRack);
    Manager rm;
    ASSERT_EQ(rm.Status(), VI_SUCCESS);
    const std::vector<std::string> all = {"VXI0::24::INSTR", "GPIB0::9::14::INSTR", "VXI0::7::INSTR",
                                          "ASRL1::INSTR"};
    // VISA expressions, in which `?` is any one character, and `*` and `+` repeat what stands
    // before them. `2+4` therefore takes one or more 2s and then a 4, which fits 24 but not 7.
    // Case is ignored, and a pattern has to fit the whole name. Matches come in the order of the
    // description, not of the alternatives, so `(ASRL|GPIB)?*` gives the GPIB resource first.
    struct {
        const char* expression;
        std::vector<std::string> names;
    } const cases[] = {
        {"?*INSTR", all},
        {"?*", all},
        {"?*instr", all},
        {"VXI?*", {"VXI0::24::INSTR", "VXI0::7::INSTR"}},
        {"GPIB[0-9]::?*", {"GPIB0::9::14::INSTR"}},
        {"(ASRL|GPIB)?*", {"GPIB0::9::14::INSTR", "ASRL1::INSTR"}},
        {"VXI0::2+4::INSTR", {"VXI0::24::INSTR"}},
    };
    for (const auto& entry : cases) EXPECT_EQ(FindAll(rm, entry.expression), entry.names) << entry.expression;
    ViStatus status = VI_SUCCESS;
    FindAll(rm, "USB?*", &status);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    // A group and a class left open, a repetition with nothing before it, and a backslash with
    // nothing after it. These are errors of the expression itself, unlike `USB?*`, which is well
    // formed and matches nothing.
    for (const char* bad : {"(VXI", "[VXI", "*", "VXI\\"}) {
        FindAll(rm, bad, &status);
        EXPECT_EQ(status, VI_ERROR_INV_EXPR) << bad;
    }
    ViUInt32 count = 99;
    EXPECT_EQ(V().findRsrc(rm.Get(), nullptr, nullptr, &count, nullptr), VI_ERROR_INV_EXPR);
    // The list and the name buffer may both be null when only the count is wanted. The count still
    // covers every match, here all four resources.
    EXPECT_EQ(V().findRsrc(rm.Get(), "?*", nullptr, &count, nullptr), VI_SUCCESS);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(V().findRsrc(12345, "?*", nullptr, &count, nullptr), VI_ERROR_INV_OBJECT);
}

TEST(SimVisa, OpenAndAttributeFaults)
{
    Rack rack(kRack);
    Manager rm;
    // This resource is described and fails through its viOpen fault, the next one is not described
    // at all, and both give the same status. The two names after them cannot be parsed and get a
    // status of their own.
    OpenSession(rm, "ASRL1::INSTR", VI_ERROR_RSRC_NFOUND);
    OpenSession(rm, "VXI0::99::INSTR", VI_ERROR_RSRC_NFOUND);
    OpenSession(rm, "not a name", VI_ERROR_INV_RSRC_NAME);
    OpenSession(rm, "VXI0::::INSTR", VI_ERROR_INV_RSRC_NAME);
    const ViSession vi = OpenSession(rm, "vxi0::7::instr");
    ViUInt16 value = 0;
    // An error fault fails the read of the attribute. A warning fault, as on the next line, still
    // delivers the described value, 604.
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_MANF_ID, &value), VI_ERROR_IO);
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_MODEL_CODE, &value), VI_WARN_NSUP_ATTR_STATE);
    EXPECT_EQ(value, 604);
    ViInt16 slot = 0;
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_VXI_LA, &slot), VI_ERROR_NSUP_ATTR);
    // An attribute number unknown to the library gives the same status as a known one that the
    // resource does not describe.
    EXPECT_EQ(V().getAttribute(vi, 0x3FFF0999u, &value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_SLOT, nullptr), VI_ERROR_INV_PARAMETER);
    char name[VI_FIND_BUFLEN];
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    // The name comes back as the description spells it, although the open asked for it in lower
    // case.
    EXPECT_STREQ(name, "VXI0::7::INSTR");
    EXPECT_EQ(V().setAttribute(vi, VI_ATTR_SLOT, 4), VI_ERROR_ATTR_READONLY);
    // The manager is a valid object without a slot, so the attribute is what is refused. The
    // made-up handle on the next line is refused as an object.
    EXPECT_EQ(V().getAttribute(rm.Get(), VI_ATTR_SLOT, &slot), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(V().getAttribute(424242, VI_ATTR_SLOT, &slot), VI_ERROR_INV_OBJECT);
}

// Every spelling that VISA takes for a described resource opens it; the session's name is the
// description's. Two devices of one LAN host are two resources, each described, so that no case
// asks a host's portmapper.
TEST(SimVisa, ResourceNamesAsVisaMatchesThem)
{
    Rack rack(R"yaml(
resources:
  GPIB0::9::INSTR: {device: card}
  VXI0::112::INSTR: {device: card, alias: MainCard}
  TCPIP0::127.0.0.2::INSTR: {device: card}
  TCPIP0::127.0.0.2::inst1::INSTR: {device: card}
  USB0::0x1AB::0x2::SN7::INSTR: {device: card}
)yaml");
    Manager rm;
    const struct {
        const char* asked;
        const char* opened;  // null: the open fails with `status`
        ViStatus status;
    } cases[] = {
        {"gpib0::9::instr", "GPIB0::9::INSTR", VI_SUCCESS},
        {"GPIB::9::INSTR", "GPIB0::9::INSTR", VI_SUCCESS},
        {"GPIB0::9", "GPIB0::9::INSTR", VI_SUCCESS},
        {"GPIB0::9::0::INSTR", "GPIB0::9::INSTR", VI_SUCCESS},
        {"VXI::112", "VXI0::112::INSTR", VI_SUCCESS},
        {"maincard", "VXI0::112::INSTR", VI_SUCCESS},
        {"TCPIP::127.0.0.2::inst0::INSTR", "TCPIP0::127.0.0.2::INSTR", VI_SUCCESS},
        {"TCPIP::127.0.0.2::inst1", "TCPIP0::127.0.0.2::inst1::INSTR", VI_SUCCESS},
        {"usb::0x1ab::0x2::sn7::0::INSTR", "USB0::0x1AB::0x2::SN7::INSTR", VI_SUCCESS},
        {"GPIB0::9::1::INSTR", nullptr, VI_ERROR_RSRC_NFOUND},
        {"GPIB1::9::INSTR", nullptr, VI_ERROR_RSRC_NFOUND},
        {"GPIB0::9::1::2::INSTR", nullptr, VI_ERROR_INV_RSRC_NAME},
        {"VXI0::INSTR", nullptr, VI_ERROR_INV_RSRC_NAME},
        {"FOO0::9::INSTR", nullptr, VI_ERROR_INV_RSRC_NAME},
    };
    for (const auto& c : cases) {
        const ViSession vi = OpenSession(rm, c.asked, c.status);
        if (!c.opened) continue;
        char name[VI_FIND_BUFLEN] = "";
        EXPECT_EQ(V().getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
        EXPECT_STREQ(name, c.opened) << c.asked;
    }
    // A search names a LAN instrument as pyvisa does, with its device; that name opens it too.
    EXPECT_EQ(FindAll(rm, "TCPIP?*::INSTR"), (std::vector<std::string>{"TCPIP0::127.0.0.2::inst0::INSTR",
                                                                       "TCPIP0::127.0.0.2::inst1::INSTR"}));
    for (const char* listed : {"TCPIP0::127.0.0.2::inst0::INSTR", "TCPIP0::127.0.0.2::inst1::INSTR"})
        OpenSession(rm, listed);
    // The device name stays as written, whatever the case of the rest.
    char resourceClass[VI_FIND_BUFLEN] = "";
    char expanded[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(V().parseRsrcEx(rm.Get(), "tcpip::gateway::GPIB0,9,14::instr", nullptr, nullptr, resourceClass,
                              expanded, nullptr),
              VI_SUCCESS);
    EXPECT_STREQ(expanded, "TCPIP0::gateway::GPIB0,9,14::INSTR");
    EXPECT_STREQ(resourceClass, "INSTR");
}

TEST(SimVisa, LibraryWideFaults)
{
    {
        Rack rack("faults: {viOpenDefaultRM: 0xBFFF0000}\n");
        // Starts at a value that is not VI_NULL, so the check below shows that the failing call
        // wrote VI_NULL itself.
        ViSession rm = 77;
        EXPECT_EQ(V().openDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(rm, static_cast<ViSession>(VI_NULL));
    }
    {
        // A fault may be written in hex or as a signed decimal: -1073807343 is 0xBFFF0011,
        // VI_ERROR_RSRC_NFOUND. The other value is a warning, so the manager still opens and can
        // be used for the search.
        Rack rack("faults: {viOpenDefaultRM: 0x3FFF0084, viFindRsrc: -1073807343}\n");
        Manager rm;
        EXPECT_EQ(rm.Status(), VI_WARN_NSUP_ATTR_STATE);
        ViStatus status = VI_SUCCESS;
        FindAll(rm, "?*INSTR", &status);
        EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    }
    // viFindNext: an error fails the call and the list stays where it was; a warning names the next.
    for (const ViStatus fault : {VI_ERROR_IO, VI_WARN_NSUP_ATTR_STATE}) {
        char text[32];
        // The cast is there because %X takes an unsigned value; VI_ERROR_IO comes out as
        // 0xBFFF003E.
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(fault));
        Rack rack(std::string("faults: {viFindNext: ") + text +
                  "}\nresources:\n  VXI0::1::INSTR: {device: card}\n  VXI0::2::INSTR: {device: card}\n");
        Manager rm;
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char name[VI_FIND_BUFLEN];
        ASSERT_EQ(V().findRsrc(rm.Get(), "?*INSTR", &list, &count, name), VI_SUCCESS);
        EXPECT_EQ(V().findNext(list, name), fault);
        // The buffer still holds the first name from findRsrc, so an empty string shows that the
        // failing call cleared it.
        EXPECT_STREQ(name, fault < 0 ? "" : "VXI0::2::INSTR");
    }
}

TEST(SimVisa, ClosingTheManagerClosesItsSessions)
{
    Rack rack(kRack);
    // Stays open throughout, so the handles below become invalid because their own manager was
    // closed, not because the last manager was.
    Manager outer;
    ViSession rm = VI_NULL;
    ASSERT_EQ(V().openDefaultRM(&rm), VI_SUCCESS);
    ViSession vi = VI_NULL;
    ASSERT_EQ(V().open(rm, "VXI0::24::INSTR", VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ASSERT_EQ(V().findRsrc(rm, "?*", &list, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(V().close(rm), VI_SUCCESS);
    // Sessions and find lists both go with the manager that opened them. Using or closing such a
    // handle again is an invalid object, as are a second close of the manager and a close of
    // VI_NULL.
    EXPECT_EQ(Write(vi, "*RST\n"), VI_ERROR_INV_OBJECT);
    char name[VI_FIND_BUFLEN];
    EXPECT_EQ(V().findNext(list, name), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(V().close(vi), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(V().close(rm), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(V().close(VI_NULL), VI_ERROR_INV_OBJECT);
}

TEST(SimVisa, SessionsOfOneResourceShareTheCard)
{
    Rack rack(kRack);
    Manager first;
    const ViSession a = OpenSession(first, "VXI0::24::INSTR");
    EXPECT_EQ(Write(a, "ROUT:CLOS (@12)\n"), VI_SUCCESS);
    {
        // A second manager, as the driver opens beside the program, sees the same card.
        Manager second;
        const ViSession b = OpenSession(second, "VXI0::24::INSTR");
        EXPECT_EQ(Query(b, "ROUT:CLOS? (@12,13)"), "1,0");
    }
    // The same kind of device under another resource name has relays of its own: channel 12,
    // closed on VXI0::24, is open here.
    const ViSession other = OpenSession(first, "VXI0::7::INSTR");
    EXPECT_EQ(Query(other, "ROUT:CLOS? (@12)"), "0");
}

TEST(SimVisa, ReadsEndAtTheAnswerOrTheCount)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::24::INSTR");
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    // Two messages in one write, the second ended only by the end of the write.
    ASSERT_EQ(Write(vi, "*IDN?\n*OPC?"), VI_SUCCESS);
    // A read of nothing takes nothing.
    EXPECT_EQ(V().read(vi, nullptr, 0, nullptr), VI_SUCCESS_MAX_CNT);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Read(vi, &status, 4), "KV,M");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(Read(vi, &status), "4410,0,1.0\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status), "1\n");
    EXPECT_EQ(status, VI_SUCCESS);
    // Nothing to read: the read waits out the session's time-out.
    const auto start = Clock::now();
    EXPECT_EQ(Read(vi, &status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    // An answer waits in the instrument, where no flush reaches, until a read takes it.
    ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(V().flush(vi, VI_READ_BUF | VI_IO_IN_BUF), VI_SUCCESS);
    EXPECT_EQ(V().flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status), "KV,M4410,0,1.0\n");
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(V().write(vi, nullptr, 5, nullptr), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(V().read(vi, nullptr, 5, nullptr), VI_ERROR_INV_PARAMETER);
}

TEST(SimVisa, OverlongMessageIsRefusedByTheCard)
{
    Rack rack(kRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::24::INSTR");
    const std::string huge = "ROUT:CLOS (@" + std::string(100000, '1') + ")\n";
    // The write itself succeeds. The refusal shows only in the card's error queue, and the query
    // after it shows that the next message is framed properly again.
    EXPECT_EQ(Write(vi, huge), VI_SUCCESS);
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(Query(vi, "*OPC?"), "1");
}

// The keys are regular expressions matched against a message without regard to case. The raw C++
// string passes backslashes on untouched, and YAML then turns each `\\` in double quotes into one,
// so `\\(` reaches the pattern as `\(`, a literal parenthesis. The two statuses are VI_ERROR_IO
// and the warning VI_WARN_NSUP_ATTR_STATE.
const char* const kFaultRack = R"yaml(
resources:
  VXI0::1::INSTR:
    device: card
    faults:
      commands:
        "^ROUT:CLOS \\(@00\\)": {status: 0xBFFF003E}
        "^ROUT:CLOS \\(@01\\)": {status: 0x3FFF0084}
        "^\\*IDN\\?": {response: "OTHER,THING,0,9"}
        "^ROUT:OPEN": {timeout: true}
        "^\\*TST\\?": {timeout: true}
        "^\\*OPC\\?": {delay_ms: 60}
        "^ROUT:CLOS \\(@02\\)": {error: ['-222,"Data out of range"', '-100,"Command error"']}
        "^\\*RST": {delay_ms: 40}
)yaml";

TEST(SimVisa, CommandFaults)
{
    Rack rack(kFaultRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::1::INSTR");
    // Lies below the 60 ms and 40 ms delays of the rack, so that the same delays can be tried both
    // as too late and, after the time-out is raised, as in time.
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    ViUInt32 written = 99;
    const std::string failing = "*CLS\nROUT:CLOS (@00)\n";
    // A failing status stops the write at the message, which never reaches the card.
    EXPECT_EQ(V().write(vi, reinterpret_cast<const unsigned char*>(failing.data()),
                        static_cast<ViUInt32>(failing.size()), &written),
              VI_ERROR_IO);
    // The 5 bytes of "*CLS\n" were taken; the message that failed is not counted.
    EXPECT_EQ(written, 5u);
    // A warning lets it through.
    EXPECT_EQ(Write(vi, "rout:clos (@01)\n"), VI_WARN_NSUP_ATTR_STATE);
    // Channel 00 stayed open because its command was stopped, and channel 01 closed in spite of
    // the warning.
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@00,01)"), "0,1");
    EXPECT_EQ(Query(vi, "*IDN?"), "OTHER,THING,0,9");
    // A command that times out is never taken; a query is taken and never answered.
    auto start = Clock::now();
    EXPECT_EQ(Write(vi, "ROUT:OPEN (@01)\n"), VI_ERROR_TMO);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@01)"), "1");
    EXPECT_EQ(Write(vi, "*TST?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO);
    // A late answer: too late for a 30 ms time-out, in time for a longer one.
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO);
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // The read that timed out did not use up the late answer: with 2000 ms to wait, the next read
    // gets it without a new query.
    EXPECT_EQ(Read(vi, &status), "1\n");
    EXPECT_EQ(status, VI_SUCCESS);
    start = Clock::now();
    EXPECT_EQ(Query(vi, "*OPC?"), "1");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
    // A slow command: within the time-out it is taken late, beyond it the write times out.
    start = Clock::now();
    EXPECT_EQ(Write(vi, "*RST\n"), VI_SUCCESS);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    // Channel 01 was still closed before the reset, so the 0 shows that the delayed command was
    // carried out.
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@01)"), "0");
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 20), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*RST\n"), VI_ERROR_TMO);
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    // Queued errors: the card's own queue and event status, the command not carried out.
    EXPECT_EQ(Write(vi, "ROUT:CLOS (@02)\n"), VI_SUCCESS);
    // 48 is 32 + 16: the command error (-100) sets bit 5 and the execution error (-222) bit 4 of
    // the event status register. Reading the register leaves the error queue alone, so both
    // entries follow, in the order in which the rack lists them.
    EXPECT_EQ(Query(vi, "*ESR?"), "48");
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@02)"), "0");
}

const char* const kClearRack = R"yaml(
resources:
  VXI0::1::INSTR:
    device: card
    faults:
      commands:
        "^\\*TST\\?": {delay_ms: 150}
  VXI0::2::INSTR:
    device: card
    faults: {viClear: 0xBFFF003E, viFlush: 0x3FFF0084}
  TCPIP0::127.0.0.3::5025::SOCKET:
    device: card
    faults:
      commands:
        "^\\*TST\\?": {delay_ms: 150}
)yaml";

// Asks for the self test, which the rack answers 150 ms late, and lets a 30 ms read miss the
// answer; the session keeps the 30 ms time-out.
void MissTheSelfTestsAnswer(ViSession vi)
{
    // A failed ASSERT leaves only this helper, and the calling test goes on. The answer is still
    // due after the read below gives up, roughly 120 ms later.
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*TST?\n"), VI_SUCCESS);
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO);
}

TEST(SimVisa, ClearDropsEveryAnswerAlsoOneOnItsWay)
{
    Rack rack(kClearRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::1::INSTR");
    // A late answer, an answer half read and one not read at all.
    MissTheSelfTestsAnswer(vi);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    // Long after the late answer was due, nothing comes: the clear overtook it.
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    // Leaves the answer half read. Without the clear, the query below would get "M4410,0,1.0"
    // instead of "1".
    EXPECT_EQ(Read(vi, &status, 3), "KV,");
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    EXPECT_EQ(Query(vi, "*OPC?"), "1");
    // The card keeps what a device clear leaves: relays and errors.
    EXPECT_EQ(Write(vi, "ROUT:CLOS (@12);ROUT:CLOS (@44)\n"), VI_SUCCESS);
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@12)"), "1");
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(V().clear(424242), VI_ERROR_INV_OBJECT);
}

// Answers that came over a socket are the session's, in its buffers.
TEST(SimVisa, FlushDoesWhatItsMaskSays)
{
    Rack rack(kClearRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "TCPIP0::127.0.0.3::5025::SOCKET");
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    struct {
        ViUInt16 mask;
        ViStatus status;
        bool dropsAnswers;
    } const cases[] = {
        {VI_READ_BUF_DISCARD, VI_SUCCESS, true},
        {VI_READ_BUF, VI_SUCCESS, true},
        {VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD | VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD,
         VI_SUCCESS, true},
        {VI_WRITE_BUF | VI_WRITE_BUF_DISCARD, VI_ERROR_INV_MASK, false},
        {VI_READ_BUF | VI_READ_BUF_DISCARD, VI_ERROR_INV_MASK, false},
        {VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD, VI_ERROR_INV_MASK, false},
        {VI_IO_OUT_BUF | VI_IO_OUT_BUF_DISCARD, VI_ERROR_INV_MASK, false},
        {0x100, VI_ERROR_INV_MASK, false},
        {VI_WRITE_BUF | VI_IO_OUT_BUF | VI_IO_IN_BUF, VI_SUCCESS, false},
        {VI_WRITE_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD, VI_SUCCESS, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
        EXPECT_EQ(V().flush(vi, entry.mask), entry.status) << entry.mask;
        EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        if (!entry.dropsAnswers) {
            EXPECT_EQ(Read(vi, &status), "KV,M4410,0,1.0\n") << entry.mask;
        }
        EXPECT_EQ(Read(vi, &status), "1\n") << entry.mask;
    }
    // An answer still on its way is not in any buffer yet: it comes after a flush.
    EXPECT_EQ(Write(vi, "*TST?\n"), VI_SUCCESS);
    EXPECT_EQ(V().flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Read(vi, &status), "0\n");
    EXPECT_EQ(status, VI_SUCCESS);
}

TEST(SimVisa, ClearAndFlushFaults)
{
    Rack rack(kClearRack);
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::2::INSTR");
    // A failing clear does nothing; a warning is the status of a flush that did its work.
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(V().clear(vi), VI_ERROR_IO);
    EXPECT_EQ(V().flush(vi, VI_READ_BUF | VI_READ_BUF_DISCARD), VI_ERROR_INV_MASK);
    EXPECT_EQ(Query(vi, "*IDN?"), "1");
    EXPECT_EQ(V().flush(vi, VI_READ_BUF_DISCARD), VI_WARN_NSUP_ATTR_STATE);
    EXPECT_EQ(Query(vi, "*OPC?"), "KV,M4410,0,1.0");
}

TEST(SimVisa, StateFileKeepsRelaysAcrossRuns)
{
    // Lies outside the folders of the two racks, so the state file outlives the first of them and
    // both descriptions can name it by its full path.
    TempFolder shared;
    const std::string description =
        "resources:\n  VXI0::112::INSTR:\n    device: card\n    state_file: " + shared.Path("card.state") +
        "\n";
    {
        Rack first(description, "first.yaml");
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::112::INSTR");
        EXPECT_EQ(Write(vi, "ROUT:CLOS (@12,33)\n"), VI_SUCCESS);
    }
    {
        // A later run, with a description of its own, reads back what the first left closed.
        Rack second(description, "second.yaml");
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::112::INSTR");
        EXPECT_EQ(Query(vi, "ROUT:CLOS? (@12,13,33)"), "1,0,1");
    }
    {
        Rack relative("resources:\n  VXI0::1::INSTR: {device: card, state_file: card.state}\n");
        // A relative state_file is looked up in the folder of the description. The temporary
        // stream is closed at the end of this statement, so the content is on disk before the
        // manager loads it. The first line closes channels 00 to 03, and the last digit closes 33.
        std::ofstream(relative.Folder().Path("card.state")) << "1111\n0000\n0000\n0001\n";
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::1::INSTR");
        EXPECT_EQ(Query(vi, "ROUT:CLOS? (@00:03,33)"), "1,1,1,1,1");
    }
}

TEST(SimVisa, DescriptionsThatDoNotLoad)
{
    const char* const bad[] = {
        "resources: [",
        "resourcs: {}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, colour: red}\n",
        "resources:\n  not-a-name: {device: card}\n",
        "resources:\n  VXI0::1::INSTR: {}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, tcp: 'localhost:1'}\n",
        "resources:\n  VXI0::1::INSTR: {device: nowhere}\n",
        "resources:\n  VXI0::1::INSTR: {tcp: 'localhost'}\n",
        "resources:\n  VXI0::1::INSTR: {device: card}\n  vxi0::1::instr: {device: card}\n",
        "resources:\n  VXI0::1::INSTR: {device: card}\n  VXI::1: {device: card}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, alias: VXI0::2::INSTR}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, alias: a}\n  VXI0::2::INSTR: {device: card, alias: "
        "A}\n",
        "resources:\n  GPIB0::1::2::3::INSTR: {device: card}\n",
        "resources:\n  SIM0::1::INSTR: {device: card}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, attributes: {VI_ATTR_SLOT: 40000}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, attributes: {VI_ATTR_TMO_VALUE: 5}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, attributes: {VI_ATTR_SLOT: three}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {viOpen: 0x1FFFFFFFF}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {commands: {'(': {status: 1}}}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {commands: {'A': {status: 1, delay_ms: 2}}}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {commands: {'A': {timeout: false}}}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {commands: {'A': {error: 'nonsense'}}}}\n",
        "resources:\n  VXI0::1::INSTR: {tcp: 'localhost:1', faults: {commands: {'A': {error: "
        "'-100,\"x\"'}}}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, faults: {viGetAttribute: {VI_ATTR_SLOT: "
        "0x3FFF0084}}}\n",
        "resources:\n  VXI0::1::INSTR: {tcp: 'localhost:1', state_file: x}\n",
        "resources:\n  VXI0::1::INSTR: {tcp: 'localhost:1', vxi11: {host: 127.0.0.2}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {device: inst0}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {host: 127.0.0.2, port: 0}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {host: 127.0.0.2, port: 65536}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {host: 127.0.0.2, lan: 1}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {host: '', device: inst0}}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: 127.0.0.2}\n",
        "resources:\n  VXI0::1::INSTR: {vxi11: {host: 127.0.0.2}, faults: {commands: {'A': {status: 1}}}}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, durable: true}\n",
        "resources:\n  VXI0::1::INSTR: {device: card, state_file: x, durable: sometimes}\n",
        "devices: {card: {}}\n",
        "devices: {d: {dialogues: [{q: A, r: B, x: C}]}}\n",
        "devices: {d: {properties: {p: {getter: {q: A, r: '{:q}'}}}}}\n",
    };
    for (const char* text : bad) {
        Rack rack(text);
        ViSession rm = VI_NULL;
        EXPECT_EQ(V().openDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR) << text;
        if (rm != VI_NULL) V().close(rm);
    }
    setenv("SIMVISA_CONFIG", "/nonexistent/rack.yaml", 1);
    ViSession rm = VI_NULL;
    EXPECT_EQ(V().openDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    unsetenv("SIMVISA_CONFIG");
    EXPECT_EQ(V().openDefaultRM(nullptr), VI_ERROR_INV_PARAMETER);
}

// A definition file written for pyvisa-sim, as it is.
const char* const kPyvisaSimDevice = R"yaml(
spec: "1.0"
devices:
  device 1:
    eom:
      ASRL INSTR:
        q: "\r\n"
        r: "\n"
      GPIB INSTR:
        q: "\n"
        r: "\n"
    error: ERROR
    dialogues:
      - q: "?IDN"
        r: "LSG Serial #1234"
      - q: "!CAL"
        r: OK
      - q: "!QUIET"
    properties:
      frequency:
        default: 100.0
        getter:
          q: "?FREQ"
          r: "{:.2f}"
        setter:
          q: "!FREQ {:.2f}"
          r: OK
          e: 'FREQ_ERROR'
        specs:
          min: 1
          max: 100000
          type: float
      mode:
        default: 'A'
        getter: {q: "?MODE", r: "{}"}
        setter: {q: "!MODE {}", r: OK}
        specs: {valid: ['A', 'B'], type: str}
  device 2:
    error:
      response:
        command_error: INVALID_COMMAND
      status_register:
        - q: "*ESR?"
          command_error: 32
          query_error: 4
      error_queue:
        - q: 'SYST:ERR?'
          default: '0, "No error"'
          command_error: '-100, "Command error"'
    dialogues:
      - q: "*IDN?"
        r: "SCPI,MOCK,VERSION_1.0"
resources:
  ASRL1::INSTR:
    device: device 1
  GPIB0::8::INSTR:
    device: device 1
  GPIB0::9::INSTR:
    device: device 2
    faults:
      commands:
        "^TRIG": {error: '-222,"Data out of range"'}
)yaml";

TEST(SimVisa, PyvisaSimDescriptionLoadsAsItIs)
{
    Rack rack(kPyvisaSimDevice);
    Manager rm;
    ASSERT_EQ(rm.Status(), VI_SUCCESS);
    EXPECT_EQ(FindAll(rm, "?*INSTR"),
              (std::vector<std::string>{"ASRL1::INSTR", "GPIB0::8::INSTR", "GPIB0::9::INSTR"}));
    const ViSession serial = OpenSession(rm, "ASRL1::INSTR");
    // The read after !QUIET at the end of the first part waits this out in full.
    ASSERT_EQ(V().setAttribute(serial, VI_ATTR_TMO_VALUE, 20), VI_SUCCESS);
    // This interface ends queries with CR LF.
    ASSERT_EQ(Write(serial, "?IDN\r\n"), VI_SUCCESS);
    EXPECT_EQ(Read(serial), "LSG Serial #1234\n");
    // The order matters, because the device remembers its properties. 0.5 is below the minimum of
    // 1 and abc is no number, so both give the setter's own error text and leave 12.50 in place.
    // The mode setter has no error text, so the invalid C gets the device's general ERROR, as does
    // an unknown command.
    struct {
        const char* query;
        const char* answer;
    } const steps[] = {
        {"?FREQ\r\n", "100.00\n"},         {"!FREQ 12.5\r\n", "OK\n"},
        {"?FREQ\r\n", "12.50\n"},          {"!FREQ 0.5\r\n", "FREQ_ERROR\n"},
        {"!FREQ abc\r\n", "FREQ_ERROR\n"}, {"?FREQ\r\n", "12.50\n"},
        {"!MODE B\r\n", "OK\n"},           {"?MODE\r\n", "B\n"},
        {"!MODE C\r\n", "ERROR\n"},        {"!CAL\r\n", "OK\n"},
        {"BOGUS\r\n", "ERROR\n"},
    };
    for (const auto& step : steps) {
        ASSERT_EQ(Write(serial, step.query), VI_SUCCESS) << step.query;
        EXPECT_EQ(Read(serial), step.answer) << step.query;
    }
    ASSERT_EQ(Write(serial, "!QUIET\r\n"), VI_SUCCESS);
    // The dialogue for !QUIET has no `r`, so the command is accepted without an answer, not even
    // ERROR.
    EXPECT_EQ(ReadStatus(serial), VI_ERROR_TMO);

    const ViSession scpi = OpenSession(rm, "GPIB0::9::INSTR");
    EXPECT_EQ(Query(scpi, "*IDN?"), "SCPI,MOCK,VERSION_1.0");
    // An unknown command is answered, and it also sets the register bit and queues an error, which
    // the queries below find.
    EXPECT_EQ(Query(scpi, "FOO"), "INVALID_COMMAND");
    // The fault queues an error and sends no answer, so only a write is made here. A Query would
    // wait for nothing.
    EXPECT_EQ(Write(scpi, "TRIG\n"), VI_SUCCESS);
    // Only the command error has a bit in this device's register.
    EXPECT_EQ(Query(scpi, "*ESR?"), "32");
    // Reading the register cleared it.
    EXPECT_EQ(Query(scpi, "*ESR?"), "0");
    // The oldest error comes first: that of FOO, spelled as the description has it with a space
    // after the comma, then the injected one exactly as the fault gives it, then the default of
    // the empty queue.
    EXPECT_EQ(Query(scpi, "SYST:ERR?"), "-100, \"Command error\"");
    EXPECT_EQ(Query(scpi, "SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(Query(scpi, "SYST:ERR?"), "0, \"No error\"");
}

TEST(SimVisa, WholeNumberFormatOfARealProperty)
{
    Rack rack(R"yaml(
devices:
  meter:
    properties:
      level:
        default: 12.7
        getter: {q: "LEVEL?", r: "{:d}"}
        setter: {q: "LEVEL {}", r: OK}
        specs: {type: float}
resources:
  GPIB0::3::INSTR: {device: meter}
)yaml");
    Manager rm;
    const ViSession vi = OpenSession(rm, "GPIB0::3::INSTR");
    // {:d} cuts the fraction off towards zero and does not round: 12.7 gives 12 and -7.9 gives -7.
    // -0.5 gives 0 without a minus sign. 1e20 is beyond a 64-bit integer and must still come out
    // in full. The null row reads the default, so it has to stay first, before a setter changes
    // the value.
    struct {
        const char* value;
        const char* whole;
    } const cases[] = {
        {nullptr, "12"},
        {"-0.5", "0"},
        {"-7.9", "-7"},
        {"1e20", "100000000000000000000"},
    };
    for (const auto& entry : cases) {
        if (entry.value) {
            EXPECT_EQ(Query(vi, std::string("LEVEL ") + entry.value), "OK");
        }
        EXPECT_EQ(Query(vi, "LEVEL?"), entry.whole) << (entry.value ? entry.value : "the default");
    }
}

TEST(SimVisa, TraceWritesOneLinePerCall)
{
    Rack rack(kRack);
    TempFolder folder;
    const std::string trace = folder.Path("trace.log");
    // Set before the manager is opened, so that its viOpenDefaultRM is traced. The block ends
    // before the file is read, so that the closing call is in it too.
    setenv("SIMVISA_TRACE", trace.c_str(), 1);
    {
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::24::INSTR");
        EXPECT_EQ(Query(vi, "*OPC?"), "1");
        ViInt16 slot = 0;
        V().getAttribute(vi, VI_ATTR_SLOT, &slot);
        V().getAttribute(vi, VI_ATTR_GPIB_PRIMARY_ADDR, &slot);
    }
    unsetenv("SIMVISA_TRACE");
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The two opens, the write and the read of the query, two attribute reads and one close: the
    // session goes with its manager and has no viClose line of its own. This is an ASSERT because
    // the checks below index the lines.
    ASSERT_EQ(lines.size(), 7u);
    // Handles differ from run to run, so only the fixed parts of each line are compared. rfind
    // from position 0 tests how the line begins.
    EXPECT_EQ(lines[0].rfind("viOpenDefaultRM(0x", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("viOpen(0x"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"VXI0::24::INSTR\""), std::string::npos) << lines[1];
    // The count asked for and the count written: "*OPC?\n" is 6 bytes. In the next line of the
    // trace, 256 is the room in the buffer and 2 the bytes read.
    EXPECT_NE(lines[2].find("\"*OPC?\\n\", 6, 6) = VI_SUCCESS"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("viRead(0x"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("\"1\\n\", 256, 2) = VI_SUCCESS"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("0x3FFF00E8, 3) = VI_SUCCESS"), std::string::npos) << lines[4];
    // A call that fails has no value to show, so the trace prints a dash in its place.
    EXPECT_NE(lines[5].find("0x3FFF0172, -) = VI_ERROR_NSUP_ATTR"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6].rfind("viClose(0x", 0), 0u) << lines[6];
}

TEST(SimVisa, StatusDescriptions)
{
    char text[VI_FIND_BUFLEN];
    EXPECT_EQ(V().statusDesc(VI_NULL, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Timeout expired before operation completed.");
    // A status without a text of its own is still described, with its value as eight hex digits.
    // VI_NULL is accepted as the session, but a made-up handle is refused.
    EXPECT_EQ(V().statusDesc(VI_NULL, 0x12345, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Unknown status 0x00012345.");
    EXPECT_EQ(V().statusDesc(987654, VI_ERROR_TMO, text), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(V().statusDesc(VI_NULL, VI_ERROR_TMO, nullptr), VI_ERROR_INV_PARAMETER);
}

// Every VISA status that the library's callers may meet has a text: each one visa_types.h
// declares (the driver's own, 0xBFFC...., are the driver's to describe).
TEST(SimVisa, EveryVisaStatusHasADescription)
{
    std::ifstream header(std::string(std::getenv("SFP_TEST_SOURCE_DIR")) + "/visa/visa_types.h");
    ASSERT_TRUE(header) << "visa_types.h";
    const std::regex declaration(R"(#define (VI_(SUCCESS|WARN|ERROR)\w*) \(\(ViStatus\)(0x[0-9A-F]+|0)u?\))");
    std::size_t seen = 0;
    for (std::string line; std::getline(header, line);) {
        std::smatch found;
        if (!std::regex_search(line, found, declaration)) continue;
        const auto status = static_cast<ViStatus>(std::stoul(found[3].str(), nullptr, 0));
        if ((static_cast<unsigned>(status) & 0xFFFF0000u) == 0xBFFC0000u) continue;
        ++seen;
        char text[VI_FIND_BUFLEN];
        ASSERT_EQ(V().statusDesc(VI_NULL, status, text), VI_SUCCESS);
        EXPECT_EQ(std::string(text).find("Unknown status"), std::string::npos) << found[1];
    }
    EXPECT_GT(seen, 30u) << "the declarations were not read";
}

TEST(SimVisa, ExportsOnlyTheVisaFunctionsAndItsMessageSink)
{
    std::vector<std::string> expected = {
        "viAssertTrigger",  "viBufRead",          "viBufWrite",      "viClear",
        "viClose",          "viDisableEvent",     "viDiscardEvents", "viEnableEvent",
        "viFindNext",       "viFindRsrc",         "viFlush",         "viGetAttribute",
        "viGpibControlREN", "viInstallHandler",   "viLock",          "viOpen",
        "viOpenDefaultRM",  "viParseRsrc",        "viParseRsrcEx",   "viRead",
        "viReadAsync",      "viReadSTB",          "viSetAttribute",  "viStatusDesc",
        "viTerminate",      "viUninstallHandler", "viUnlock",        "viWaitOnEvent",
        "viWrite",          "viWriteAsync"};
    expected.insert(expected.begin(), "simvisaSetMessageSink");  // simvisa's own, sorted first
    EXPECT_EQ(ExportedNames("libsimvisa.so"), expected);
}

// simvisa's messages and its cards' go to the sink the host sets, and to standard error again once
// it sets none.
TEST(SimVisa, MessagesGoToTheHostsSink)
{
    const auto setSink = reinterpret_cast<SimvisaSetMessageSinkFn>(
        dlsym(OpenBuildLibrary("libsimvisa.so"), SIMVISA_SET_MESSAGE_SINK));
    ASSERT_NE(setSink, nullptr);
    std::vector<std::pair<int, std::string>> heard;
    const auto hear = [](int kind, const char* text, void* context) {
        static_cast<std::vector<std::pair<int, std::string>>*>(context)->emplace_back(kind, text);
    };
    const auto loadBadRack = [] {
        const Rack rack("resources: [");
        const Manager rm;
        EXPECT_EQ(rm.Status(), VI_ERROR_SYSTEM_ERROR);
    };

    testing::internal::CaptureStderr();
    setSink(hear, &heard);
    loadBadRack();
    {
        const Rack rack("resources:\n  VXI0::1::INSTR: {device: card, state_file: relays.state}\n");
        rack.Folder().Write("relays.state", "not relays\n");
        const Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::1::INSTR");
        EXPECT_EQ(Query(vi, "ROUT:CLOS? (@12)"), "0");
    }
    setSink(nullptr, nullptr);
    loadBadRack();
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_EQ(heard.size(), 2U);
    EXPECT_EQ(heard[0].first, SIMVISA_MESSAGE_NOTICE);
    EXPECT_TRUE(heard[0].second.starts_with("simvisa: ")) << heard[0].second;
    EXPECT_NE(heard[0].second.find("rack.yaml"), std::string::npos) << heard[0].second;
    EXPECT_EQ(heard[1].first, SIMVISA_MESSAGE_NOTICE);
    EXPECT_TRUE(heard[1].second.starts_with("kvm4410 card: ")) << heard[1].second;
    EXPECT_NE(heard[1].second.find("relays.state"), std::string::npos) << heard[1].second;
    // The last load alone reached standard error.
    EXPECT_TRUE(said.starts_with("simvisa: ")) << said;
    EXPECT_NE(said.find("rack.yaml"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace

namespace {

// A SOCKET session whose reads end at the line feed that ends each of the simulator's answers:
// a socket has no END, and ends a read at its termination character only where told to.
ViSession OpenLineSocket(const Manager& rm, const std::string& name)
{
    const ViSession vi = OpenSession(rm, name.c_str());
    EXPECT_EQ(V().setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    return vi;
}

TEST(SimVisa, ReachesInstrumentsOverTcp)
{
    simvisa_test::Simulator simulator;
    const std::string port = std::to_string(simulator.Port());
    Rack rack("resources:\n  VXI0::5::INSTR:\n    tcp: 127.0.0.1:" + port +
              "\n    attributes: {VI_ATTR_INTF_TYPE: 2}\n    faults:\n      commands:\n        '^\\*TST\\?': "
              "{response: '7'}\n");
    Manager rm;
    EXPECT_EQ(FindAll(rm, "?*INSTR"), std::vector<std::string>{"VXI0::5::INSTR"});
    // A SOCKET resource needs no description.
    const ViSession direct = OpenLineSocket(rm, simulator.Socket());
    const ViSession described = OpenSession(rm, "VXI0::5::INSTR");
    ViUInt16 type = 0;
    EXPECT_EQ(V().getAttribute(described, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_VXI);
    EXPECT_EQ(V().getAttribute(direct, VI_ATTR_INTF_TYPE, &type), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);  // from the name
    // Over TCP only the terminator ends a message, so it may come in pieces.
    EXPECT_EQ(Write(direct, "ROUT:CLOS (@1"), VI_SUCCESS);
    EXPECT_EQ(Write(direct, "2)\n"), VI_SUCCESS);
    // The simulator serves each client on a thread of its own: another client's message can
    // overtake one that is not answered yet, so the change is waited for (*OPC?).
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Write(direct, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(direct, &status), "1\n");
    EXPECT_EQ(Write(described, "ROUT:CLOS? (@12,13)\n"), VI_SUCCESS);
    EXPECT_EQ(Read(described, &status), "1,0\n");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(Write(described, "*TST?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(described, &status), "7\n");
    EXPECT_EQ(Write(direct, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(direct, &status, 3), "KV,");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(Read(direct, &status), "M4410,0,1.0\n");
    ASSERT_EQ(V().setAttribute(direct, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
    EXPECT_EQ(ReadStatus(direct), VI_ERROR_TMO);
    simulator.Stop(SIGKILL);
    EXPECT_EQ(ReadStatus(direct), VI_ERROR_CONN_LOST);
    OpenSession(rm, simulator.Socket().c_str(), VI_ERROR_RSRC_NFOUND);
}

TEST(SimVisa, ClearReachesTheSimulator)
{
    simvisa_test::Simulator simulator;
    Rack rack("resources:\n  VXI0::5::INSTR:\n    tcp: 127.0.0.1:" + std::to_string(simulator.Port()) +
              "\n    faults:\n      commands:\n        '^\\*TST\\?': {delay_ms: 150}\n");
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::5::INSTR");
    // A late answer, one not read, one half read and half a message not yet ended.
    MissTheSelfTestsAnswer(vi);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status, 3), "");
    EXPECT_EQ(status, VI_ERROR_TMO);  // the late answer holds the others back
    // The simulator now holds an unfinished message. Had the clear not dropped it, the query below
    // would be joined to it and give an error instead of an answer.
    EXPECT_EQ(Write(vi, "ROUT:CLOS (@1"), VI_SUCCESS);
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "ROUT:CLOS? (@12)\n"), VI_SUCCESS);
    // The channel is still open and the error queue is empty, so the half message was dropped and
    // not carried out or refused.
    EXPECT_EQ(Read(vi, &status), "0\n");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(Write(vi, "SYST:ERR?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status), "0,\"No error\"\n");
    // A flush drops the rest of an answer that has come, and leaves one still on its way.
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status, 3), "KV,");
    EXPECT_EQ(V().flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*TST?\n"), VI_SUCCESS);
    EXPECT_EQ(V().flush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    EXPECT_EQ(Read(vi, &status), "0\n");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
}

TEST(SimVisa, ATcpReadEndsAtItsTimeOutWhateverComes)
{
    // About 3 bytes a millisecond and never a line end: 4096 bytes would take over a second.
    const TricklingDevice device(std::string(64, '9'), std::chrono::milliseconds(20));
    Manager rm;
    const ViSession vi = OpenSession(rm, device.Socket().c_str());
    // The time-out is for the read as a whole. About five pieces of 64 bytes arrive in 100 ms, and
    // none of them may start the wait again, or the read would go on until it had all 4096 bytes.
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    const std::string got = Read(vi, &status, 4096);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_LT(got.size(), 4096u);
}

// The socket that this process holds towards `port`; -1 when there is none.
int SocketTowards(int port)
{
    // The library is loaded into this process, so its socket is among our own descriptors, and
    // each entry here is named by a descriptor number. Files, pipes and unconnected sockets have
    // no peer and are skipped, as are peers that are not IPv4. The first match is returned, so
    // there should be only one connection to the port. The descriptor still belongs to the library
    // and must not be closed by the caller.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET)
            continue;
        // The port in the address is in network byte order.
        if (ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) == port) return fd;
    }
    return -1;
}

TEST(SimVisa, TcpMessagesGoOutWithoutDelay)
{
    simvisa_test::Simulator simulator;
    Manager rm;
    const ViSession vi = OpenSession(rm, simulator.Socket().c_str());
    ASSERT_NE(vi, static_cast<ViSession>(VI_NULL));
    const int fd = SocketTowards(simulator.Port());
    ASSERT_GE(fd, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    // With TCP_NODELAY set, a short message goes out at once. Otherwise it could be held back
    // until the previous one is acknowledged.
    EXPECT_EQ(noDelay, 1);
}

// A query over TCP, where the terminator ends each answer.
std::string AskOverTcp(ViSession vi, const std::string& query)
{
    EXPECT_EQ(Write(vi, query + "\n"), VI_SUCCESS) << query;
    ViStatus status = VI_SUCCESS;
    // The answer keeps its line feed, so callers compare with "1\n" and not "1". One cut short by
    // the time-out or by the count fails the status check below.
    std::string answer = Read(vi, &status);
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR) << query;
    return answer;
}

TEST(SimVisa, ALostConnectionIsMadeAnewAtTheNextIo)
{
    auto simulator = std::make_unique<simvisa_test::Simulator>();
    const std::string listen = "127.0.0.1:" + std::to_string(simulator->Port());
    // Described as kvm4410-sim (tcp:), so that a clear is the simulator's and reaches it.
    Rack rack("resources:\n  VXI0::5::INSTR: {tcp: '" + listen + "'}\n");
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::5::INSTR");
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 500), VI_SUCCESS);
    EXPECT_EQ(AskOverTcp(vi, "ROUT:CLOS (@12);ROUT:CLOS? (@12)"), "1\n");
    // Gone between two exchanges: the next message goes out on a new connection, once the old
    // one has been quiet long enough to be checked (a millisecond).
    simulator.reset();
    simulator = std::make_unique<simvisa_test::Simulator>(std::vector<std::string>{"--listen", listen});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(AskOverTcp(vi, "ROUT:CLOS? (@12)"), "0\n");
    // Gone while a read waits: the read fails, and so does every I/O while nothing listens.
    simulator.reset();
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_CONN_LOST);
    EXPECT_EQ(Write(vi, "*IDN?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_CONN_LOST);
    EXPECT_EQ(V().clear(vi), VI_ERROR_CONN_LOST);
    simulator = std::make_unique<simvisa_test::Simulator>(std::vector<std::string>{"--listen", listen});
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    EXPECT_EQ(AskOverTcp(vi, "*OPC?"), "1\n");
}

// A session that stays quiet past the simulator's idle time-out is dropped by it, and its next
// message goes out on a new connection: a panel left alone keeps working.
TEST(SimVisa, ASessionTheSimulatorDroppedForSilenceGoesOn)
{
    simvisa_test::Simulator simulator({"--idle", "0.2"});
    Manager rm;
    const ViSession vi = OpenLineSocket(rm, simulator.Socket());
    EXPECT_EQ(AskOverTcp(vi, "ROUT:CLOS (@12);ROUT:CLOS? (@12)"), "1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(AskOverTcp(vi, "ROUT:CLOS? (@12)"), "1\n");
}

// A simulator that turns the connection away: the open fails if the refusal has come by the end of
// the handshake (the open waits for nothing more), else the first I/O fails, and its text is never
// taken for an answer. The session then connects anew.
TEST(SimVisa, ARefusalFailsTheOpenOrTheFirstIo)
{
    simvisa_test::Simulator simulator;
    std::vector<std::unique_ptr<simvisa_test::TcpClient>> clients;
    for (std::size_t i = 0; i < 32; ++i)
        clients.push_back(std::make_unique<simvisa_test::TcpClient>(simulator.Port()));
    ASSERT_EQ(clients.back()->Ask("*OPC?"), "1") << "every place is taken";
    Manager rm;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ViSession vi = 12345;
        const ViStatus opened = V().open(rm.Get(), simulator.Socket().c_str(), VI_NULL, VI_NULL, &vi);
        if (opened == VI_ERROR_RSRC_BUSY) {
            EXPECT_EQ(vi, VI_NULL);
            continue;
        }
        ASSERT_EQ(opened, VI_SUCCESS);
        // The refusal may come after the write, which then goes and leaves the read nothing but
        // the hang-up; or before it, when the session sees the hang-up, connects anew and is
        // refused again (or finds the new connection gone as it writes).
        const ViStatus written = Write(vi, "*OPC?\n");
        if (written == VI_SUCCESS) {
            ViStatus status = VI_SUCCESS;
            EXPECT_EQ(Read(vi, &status), "");
            EXPECT_EQ(status, VI_ERROR_CONN_LOST);
        } else {
            EXPECT_TRUE(written == VI_ERROR_RSRC_BUSY || written == VI_ERROR_CONN_LOST)
                << std::hex << written;
        }
        EXPECT_EQ(V().close(vi), VI_SUCCESS);
    }
    clients.pop_back();
    // The server frees the place once it sees the hang-up.
    ViSession vi = VI_NULL;
    ViStatus status = VI_ERROR_RSRC_BUSY;
    for (int attempt = 0; attempt < 20 && status == VI_ERROR_RSRC_BUSY; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        status = V().open(rm.Get(), simulator.Socket().c_str(), VI_NULL, VI_NULL, &vi);
    }
    ASSERT_EQ(status, VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(vi), "1\n");
}

// A loopback TCP instrument for one client, which `serve` plays; the connection is closed after.
class OneClientInstrument {
public:
    explicit OneClientInstrument(std::function<void(int client)> serve)
    {
        const simvisa_test::LoopbackListener listener = simvisa_test::ListenOnLoopback(1);
        m_listener = listener.socket;
        m_port = static_cast<int>(listener.port);
        m_thread = std::thread([this, serve = std::move(serve)] {
            const int client = accept(m_listener, nullptr, nullptr);
            serve(client);
            close(client);
        });
    }
    ~OneClientInstrument()
    {
        m_thread.join();
        close(m_listener);
    }
    OneClientInstrument(const OneClientInstrument&) = delete;
    OneClientInstrument& operator=(const OneClientInstrument&) = delete;
    std::string Port() const { return std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The refusal is no answer however it arrives: here in two pieces, a pause between.
TEST(SimVisa, ARefusalInPiecesIsNoAnswer)
{
    OneClientInstrument refusing([](int client) {
        for (const char* piece : {"kvm4410-sim: ref", "used, already serving 32 clients\n"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            send(client, piece, std::strlen(piece), MSG_NOSIGNAL);
        }
    });
    Manager rm;
    const ViSession vi = OpenLineSocket(rm, "TCPIP0::127.0.0.1::" + refusing.Port() + "::SOCKET");
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Read(vi, &status), "");
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
}

// A serial poll of a tcp: instrument holds what comes instead of its reply: a reply that never
// ends, and answers without end in front of it, are an I/O error, not memory taken until the
// time-out.
TEST(SimVisa, ASerialPollHoldsWhatComesInsteadOfItsReply)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a reply that never ends", "\x05" + std::string(4095, '1')},
        {"answers without end", std::string(4096, 'x')},
    };
    for (const auto& [name, stream] : cases) {
        OneClientInstrument flooding([&stream = stream](int client) {
            char poll = 0;
            if (recv(client, &poll, 1, 0) != 1) return;
            std::string bytes = stream;
            while (send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0)
                bytes = std::string(4096, stream.back());
        });
        Rack rack("resources:\n  VXI0::5::INSTR:\n    tcp: 127.0.0.1:" + flooding.Port() + "\n");
        Manager rm;
        const ViSession vi = OpenSession(rm, "VXI0::5::INSTR");
        // Time enough for the whole flood to come on a loaded machine: the error must come first.
        ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 30000), VI_SUCCESS);
        ViUInt16 status = 0;
        EXPECT_EQ(V().readSTB(vi, &status), VI_ERROR_IO) << name;
        EXPECT_EQ(V().close(vi), VI_SUCCESS);
    }
}

// The status byte of kvm4410-sim (tcp:) is its serial poll: answers not yet read stay, in their
// order, and are the message available; the session stays in step with the card.
TEST(SimVisa, StatusByteOverTcpLeavesTheAnswersInStep)
{
    simvisa_test::Simulator simulator;
    Rack rack("resources:\n  VXI0::5::INSTR: {tcp: '127.0.0.1:" + std::to_string(simulator.Port()) + "'}\n");
    Manager rm;
    const ViSession vi = OpenSession(rm, "VXI0::5::INSTR");
    const auto stb = [&] {
        ViUInt16 status = 0xFFFF;
        EXPECT_EQ(V().readSTB(vi, &status), VI_SUCCESS);
        return status;
    };
    EXPECT_EQ(stb(), 0);
    ASSERT_EQ(Write(vi, "ROUT:CLOS (@12);ROUT:CLOS? (@12)\n"), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "ROUT:CLOS? (@13)\n"), VI_SUCCESS);
    EXPECT_EQ(stb(), 0x10);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(Read(vi, &status, 1), "1");
    EXPECT_EQ(stb(), 0x10) << "the rest of an answer is still available";
    EXPECT_EQ(Read(vi), "\n");
    ASSERT_EQ(Write(vi, "BAD\n"), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "*ESE 32;*SRE 36\n"), VI_SUCCESS);
    EXPECT_EQ(stb(), 0x74) << "error and event summary, service request, and the answer to (@13)";
    EXPECT_EQ(Read(vi), "0\n") << "the answer to (@13), after the polls";
    EXPECT_EQ(AskOverTcp(vi, "SYST:ERR?"), "-113,\"Undefined header\"\n");
    EXPECT_EQ(AskOverTcp(vi, "*OPC?"), "1\n");
    EXPECT_EQ(stb(), 0x60);
}

}  // namespace

namespace {

// The example of simvisa/README.md and the shipped examples load as they are written.
TEST(SimVisa, DocumentedDescriptionsLoad)
{
    // The test environment has to set this variable to the root of the source tree; std::string
    // cannot be made from a null pointer.
    const std::string source = std::getenv("SFP_TEST_SOURCE_DIR");
    std::ifstream readme(source + "/simvisa/README.md");
    std::string line, example;
    bool inside = false;
    // Collects the lines between the first yaml fence and the fence that closes it, and then
    // stops, so later blocks of the README are not loaded.
    while (std::getline(readme, line)) {
        if (line == "```yaml") {
            inside = true;
        } else if (inside && line == "```") {
            break;
        } else if (inside) {
            example += line + "\n";
        }
    }
    ASSERT_FALSE(example.empty()) << "no yaml example in simvisa/README.md";
    {
        Rack rack(example);
        Manager rm;
        // The example's own faults, as it documents them.
        ASSERT_EQ(rm.Status(), VI_WARN_NSUP_ATTR_STATE);
        ViStatus status = VI_SUCCESS;
        FindAll(rm, "?*", &status);
        EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
        OpenSession(rm, "VXI0::112::INSTR", VI_ERROR_RSRC_NFOUND);
        const ViSession meter = OpenSession(rm, "GPIB0::9::14::INSTR");
        EXPECT_EQ(Query(meter, "*IDN?"), "ACME,METER,1,1.0");
        EXPECT_EQ(Query(meter, "RANGE 2.5"), "OK");
        EXPECT_EQ(Query(meter, "RANGE?"), "2.5");
    }
    // The shipped files are used from their own place. Only loading and searching are tried and no
    // session is opened, so neither a simulator nor a gateway has to be running.
    setenv("SIMVISA_CONFIG", (source + "/simvisa/examples/simulator.yaml").c_str(), 1);
    {
        Manager rm;
        EXPECT_EQ(rm.Status(), VI_SUCCESS);
        EXPECT_EQ(FindAll(rm, "?*INSTR"), std::vector<std::string>{"VXI0::112::INSTR"});
    }
    setenv("SIMVISA_CONFIG", (source + "/simvisa/examples/gateway.yaml").c_str(), 1);
    {
        Manager rm;
        EXPECT_EQ(rm.Status(), VI_SUCCESS);
        EXPECT_EQ(FindAll(rm, "?*INSTR"), std::vector<std::string>{"GPIB-VXI0::112::INSTR"});
    }
    unsetenv("SIMVISA_CONFIG");
}

}  // namespace

TEST(SimVisa, ALoopbackDeviceSendsBackTheMessageItKept)
{
    Rack rack(R"yaml(
devices:
  echo:
    loopback: {identity: "ACME,ECHO,0,1.0"}
resources:
  TCPIP0::127.0.0.4::inst0::INSTR: {device: echo}
  TCPIP0::127.0.0.4::5025::SOCKET: {device: echo}
)yaml");
    Manager rm;
    for (const char* name : {"TCPIP0::127.0.0.4::inst0::INSTR", "TCPIP0::127.0.0.4::5025::SOCKET"}) {
        SCOPED_TRACE(name);
        const ViSession vi = OpenSession(rm, name);
        ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 30), VI_SUCCESS);
        ASSERT_EQ(V().enableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        // The message is kept as it was written, a carriage return inside it included; the
        // commands are taken case aside and with the white space that ends them.
        EXPECT_EQ(Write(vi, "RECEIVE\n"), VI_SUCCESS);
        EXPECT_EQ(Write(vi, "te\rst\r\n"), VI_SUCCESS);
        EXPECT_EQ(Write(vi, "send\r\n"), VI_SUCCESS);
        EXPECT_EQ(Read(vi, &status), "te\rst\r\n");
        EXPECT_EQ(status, VI_SUCCESS);
        // Sent once: nothing is kept any more.
        EXPECT_EQ(Write(vi, "SEND\n"), VI_SUCCESS);
        EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO);
        // A new message drops an answer that was not read.
        EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
        EXPECT_EQ(Query(vi, "*IDN?"), "ACME,ECHO,0,1.0");
        EXPECT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
        EXPECT_EQ(Read(vi, &status, 5), "ACME,");
        EXPECT_EQ(Write(vi, "UNKNOWN\n"), VI_SUCCESS);
        EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO);
        // Plain RECEIVE and SEND request no service; the slow variants do, with the answer.
        ViEventType type = 0;
        ViEvent event = VI_NULL;
        EXPECT_EQ(V().waitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, &type, &event), VI_ERROR_TMO);
        EXPECT_EQ(Write(vi, "RCVSLOWSRQ\n"), VI_SUCCESS);
        EXPECT_EQ(Write(vi, "1\n"), VI_SUCCESS);
        EXPECT_EQ(Write(vi, "SENDSLOWSRQ\n"), VI_SUCCESS);
        EXPECT_EQ(V().waitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, &type, &event), VI_SUCCESS);
        EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
        EXPECT_EQ(V().close(event), VI_SUCCESS);
        EXPECT_EQ(Read(vi, &status), "1\n");
        EXPECT_EQ(V().close(vi), VI_SUCCESS);
    }
}
