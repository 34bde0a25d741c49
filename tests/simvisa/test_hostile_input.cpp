// libsimvisa.so on hostile input, through its C functions: search expressions and fault patterns
// that make a backtracking matcher run away, texts beyond their documented lengths, a trace that
// could block, and ports that would wrap round to another.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/SimVisa.h"

namespace {

using namespace simvisa_test;

const Visa& V()
{
    return Visa::Get();
}

std::vector<std::string> FindAll(const Manager& rm, const std::string& expression, ViStatus* status)
{
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN];
    *status = V().findRsrc(rm.Get(), expression.c_str(), &list, &count, name);
    std::vector<std::string> names;
    if (*status < 0) return names;
    names.push_back(name);
    for (ViUInt32 i = 1; i < count && V().findNext(list, name) == VI_SUCCESS; ++i) names.push_back(name);
    V().close(list);
    return names;
}

// The status of the first viOpenDefaultRM on `yaml`, and what the library said on standard error.
ViStatus Load(const std::string& yaml, std::string* message = nullptr)
{
    Rack rack(yaml);
    testing::internal::CaptureStderr();
    ViSession rm = VI_NULL;
    const ViStatus status = V().openDefaultRM(&rm);
    const std::string said = testing::internal::GetCapturedStderr();
    if (message) *message = said;
    if (rm != VI_NULL) V().close(rm);
    return status;
}

// A fault on every command whose text holds `pattern`, as a description gives it.
std::string FaultRack(const std::string& pattern)
{
    // An explicit key: YAML limits an implicit one to 1024 characters.
    return "resources:\n  VXI0::1::INSTR:\n    device: card\n    faults:\n      commands:\n        ? '" +
           pattern + "'\n        : {status: 0xBFFF003E}\n";
}

// The documented limits.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPattern = 1024;

std::string NameOfLength(std::size_t length)
{
    return "VXI0::" + std::string(length - 13, 'A') + "::INSTR";
}

TEST(HostileInput, SearchExpressionsMatchInTimeLinearInTheName)
{
    Rack rack("resources:\n  GPIB0::12::INSTR: {device: card}\n  VXI0::A.B$C{2}^D::INSTR: {device: card}\n");
    Manager rm;
    ASSERT_EQ(rm.Status(), VI_SUCCESS);
    const std::vector<std::string> all = {"GPIB0::12::INSTR", "VXI0::A.B$C{2}^D::INSTR"};
    struct {
        const char* expression;
        ViStatus status;
        std::vector<std::string> names;
    } const cases[] = {
        // Nested and stacked repetitions, which backtrack for ever in a backtracking matcher.
        {"?**X", VI_ERROR_RSRC_NFOUND, {}},
        {"((?*)*)*X", VI_ERROR_RSRC_NFOUND, {}},
        {"((?*)*)*INSTR", VI_SUCCESS, all},
        {"?+*+*::INSTR", VI_SUCCESS, all},
        {"GPIB0::1++2::INSTR", VI_SUCCESS, {"GPIB0::12::INSTR"}},
        // Every character outside VISA's grammar stands for itself.
        {"VXI0::A.B$C{2}^D::INSTR", VI_SUCCESS, {"VXI0::A.B$C{2}^D::INSTR"}},
        {"VXI0::AxB$C{2}^D::INSTR", VI_ERROR_RSRC_NFOUND, {}},
        {"VXI0::A.B$CC^D::INSTR", VI_ERROR_RSRC_NFOUND, {}},
        {"?*[$]C[{]2[}][\\^]?*", VI_SUCCESS, {"VXI0::A.B$C{2}^D::INSTR"}},
        {"[^V]?*", VI_SUCCESS, {"GPIB0::12::INSTR"}},
        // Alternatives at the top are each matched against the whole name.
        {"GPIB0|VXI0::A.B$C{2}^D::INSTR", VI_SUCCESS, {"VXI0::A.B$C{2}^D::INSTR"}},
        {"[]?*", VI_ERROR_INV_EXPR, {}},
        {"(?*", VI_ERROR_INV_EXPR, {}},
        {"(*)", VI_ERROR_INV_EXPR, {}},
    };
    for (const auto& entry : cases) {
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(FindAll(rm, entry.expression, &status), entry.names) << entry.expression;
        EXPECT_EQ(status, entry.status) << entry.expression;
    }
}

TEST(HostileInput, FaultPatternsMatchInTimeLinearInTheMessage)
{
    Rack rack(FaultRack("((.*)*)*Z"));
    Manager rm;
    ViSession vi = VI_NULL;
    ASSERT_EQ(V().open(rm.Get(), "VXI0::1::INSTR", VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    EXPECT_EQ(Write(vi, "ROUT:CLOS (@12)\n"), VI_SUCCESS);
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@12)"), "1");
    EXPECT_EQ(Write(vi, std::string(4000, 'A') + "\n"), VI_SUCCESS);
    EXPECT_EQ(Write(vi, std::string(4000, 'A') + "z\n"), VI_ERROR_IO);
}

TEST(HostileInput, TextsBeyondTheirLengthAreRefused)
{
    const std::string longest = NameOfLength(kMaxName);
    Rack rack("resources:\n  " + longest + ": {device: card}\n");
    Manager rm;
    ASSERT_EQ(rm.Status(), VI_SUCCESS);
    // A name at the limit comes back whole.
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(FindAll(rm, "?*", &status), std::vector<std::string>{longest});
    ViSession vi = VI_NULL;
    ASSERT_EQ(V().open(rm.Get(), longest.c_str(), VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    char name[VI_FIND_BUFLEN];
    EXPECT_EQ(V().getAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_EQ(name, longest);
    for (const std::string& overlong : {NameOfLength(kMaxName + 1), NameOfLength(100000)}) {
        EXPECT_EQ(V().open(rm.Get(), overlong.c_str(), VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME)
            << overlong.size();
    }
    // An expression at the limit is searched; a longer one, however simple, is not.
    EXPECT_EQ(FindAll(rm, "?*" + std::string(kMaxPattern - 2, '*'), &status),
              std::vector<std::string>{longest});
    for (const std::string& overlong :
         {"?*" + std::string(kMaxPattern - 1, '*'), std::string(50000, '(') + std::string(50000, ')')}) {
        FindAll(rm, overlong, &status);
        EXPECT_EQ(status, VI_ERROR_INV_EXPR) << overlong.size();
    }
}

TEST(HostileInput, DescriptionsWithTextsBeyondTheirLengthDoNotLoad)
{
    EXPECT_EQ(Load("resources:\n  " + NameOfLength(kMaxName) + ": {device: card}\n"), VI_SUCCESS);
    EXPECT_EQ(Load(FaultRack(std::string(kMaxPattern, 'A'))), VI_SUCCESS);
    struct {
        std::string yaml;
        std::string reason;
    } const cases[] = {
        {"resources:\n  " + NameOfLength(kMaxName + 1) + ": {device: card}\n",
         "at most 255 characters, not 256"},
        {"resources:\n  VXI0::1::INSTR: {device: card, alias: " + std::string(kMaxName + 1, 'a') + "}\n",
         "at most 255 characters, not 256"},
        {FaultRack(std::string(kMaxPattern + 1, 'A')), "at most 1024 characters, not 1025"},
        {FaultRack(std::string(100000, 'A')), "at most 1024 characters"},
        {FaultRack(std::string(25000, '(') + std::string(25000, ')')), "at most 1024 characters"},
        // Within the length, what RE2 does not take.
        {FaultRack("(A)\\1"), "is not a regular expression"},
        {FaultRack("A(?=B)"), "is not a regular expression"},
        {FaultRack("((A{100}){100}){100}"), "is not a regular expression"},
    };
    for (const auto& entry : cases) {
        std::string message;
        EXPECT_EQ(Load(entry.yaml, &message), VI_ERROR_SYSTEM_ERROR) << entry.reason;
        EXPECT_NE(message.find(entry.reason), std::string::npos) << message.substr(0, 300);
    }
}

TEST(HostileInput, TraceThatIsNotARegularFileIsRefused)
{
    TempFolder folder;
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO nobody reads would block the open; a folder or a device is no trace.
    for (const std::string& target : {fifo, folder.Path(""), std::string("/dev/null")}) {
        setenv("SIMVISA_TRACE", target.c_str(), 1);
        Rack rack("resources:\n  VXI0::1::INSTR: {device: card}\n");
        testing::internal::CaptureStderr();
        {
            Manager rm;
            EXPECT_EQ(rm.Status(), VI_SUCCESS) << target;
            ViSession vi = VI_NULL;
            EXPECT_EQ(V().open(rm.Get(), "VXI0::1::INSTR", VI_NULL, VI_NULL, &vi), VI_SUCCESS) << target;
            EXPECT_EQ(Query(vi, "*IDN?"), "KV,M4410,0,1.0") << target;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "simvisa: SIMVISA_TRACE " + target + " is neither a regular file nor -; no trace\n");
    }
    unsetenv("SIMVISA_TRACE");
}

TEST(HostileInput, PortsOutsideOneTo65535AreRefused)
{
    {
        Rack rack("resources:\n  VXI0::1::INSTR: {device: card}\n");
        Manager rm;
        ViSession vi = VI_NULL;
        // 70561 and 4294972321 would wrap round to 5025.
        for (const char* port : {"0", "65536", "70561", "4294972321", "-1", "+5025", "0x13A1"}) {
            const std::string name = std::string("TCPIP0::127.0.0.1::") + port + "::SOCKET";
            EXPECT_EQ(V().open(rm.Get(), name.c_str(), VI_NULL, VI_NULL, &vi), VI_ERROR_INV_RSRC_NAME)
                << port;
        }
        // At the edge of the range the name is good, and nothing answers there.
        EXPECT_EQ(V().open(rm.Get(), "TCPIP0::127.0.0.1::1::SOCKET", VI_NULL, VI_NULL, &vi),
                  VI_ERROR_RSRC_NFOUND);
    }
    for (const char* port : {"0", "65536", "70561"}) {
        std::string message;
        EXPECT_EQ(
            Load(std::string("resources:\n  VXI0::2::INSTR: {tcp: '127.0.0.1:") + port + "'}\n", &message),
            VI_ERROR_SYSTEM_ERROR);
        EXPECT_NE(message.find("from 1 to 65535"), std::string::npos) << message;
        EXPECT_EQ(Load(std::string("resources:\n  TCPIP0::127.0.0.1::") + port + "::SOCKET: {device: card}\n",
                       &message),
                  VI_ERROR_SYSTEM_ERROR);
        EXPECT_NE(message.find("is not a VISA resource name"), std::string::npos) << message;
    }
}

}  // namespace
