// The portmapper call that the search for VXI-11 hosts broadcasts, and what it takes for an
// answer: whatever a host on the network sends back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "net/HostBroadcast.h"

namespace {

using simvisa::BroadcastWait;
using simvisa::GetPortCall;
using simvisa::GetPortReply;

// Builds a message from 32-bit words, high byte first as RPC's encoding requires, whatever the
// byte order of the machine: 0x0607AF becomes 00 06 07 AF.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    return bytes;
}

TEST(HostBroadcast, TheCallAsksThePortmapperForTheVxi11CoreProgramOverTcp)
{
    // In order: the call's id, 0 for a call, RPC version 2, then the portmapper's program, version
    // and GETPORT procedure. Four zeros are the empty credentials and verifier, and the rest asks
    // for the core program, version 1, over TCP (6), with an unused port field.
    EXPECT_EQ(GetPortCall(0x01020304),
              Words({0x01020304, 0, 2, 100000, 2, 3, 0, 0, 0, 0, 0x0607AF, 1, 6, 0}));
}

TEST(HostBroadcast, OnlyAnAcceptedReplyToTheCallThatGivesAPortIsAnAnswer)
{
    constexpr std::uint32_t xid = 77;
    // A good reply holds the id, 1 for a reply, 0 for accepted, the verifier's kind and length,
    // its body, a status of 0 and the port. The 8-byte body moves status and port two words along.
    // The bounds matter: 70000 cut to 16 bits would pass as port 4464, and 20 + 0xFFFFFFFC wraps
    // to 16 in 32-bit arithmetic.
    const struct {
        const char* what;
        std::vector<std::uint8_t> reply;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"accepted, port 1024", Words({xid, 1, 0, 0, 0, 0, 1024}), 1024},
        {"a verifier with a body", Words({xid, 1, 0, 1, 8, 0xAAAAAAAA, 0xBBBBBBBB, 0, 711}), 711},
        {"another call's reply", Words({xid + 1, 1, 0, 0, 0, 0, 1024}), std::nullopt},
        {"a call, not a reply", Words({xid, 0, 0, 0, 0, 0, 1024}), std::nullopt},
        {"denied", Words({xid, 1, 1, 0, 0, 0, 1024}), std::nullopt},
        {"program unavailable", Words({xid, 1, 0, 0, 0, 1, 1024}), std::nullopt},
        {"no such program: port 0", Words({xid, 1, 0, 0, 0, 0, 0}), std::nullopt},
        {"a port beyond 65535", Words({xid, 1, 0, 0, 0, 0, 70000}), std::nullopt},
        {"a verifier longer than the reply", Words({xid, 1, 0, 1, 400, 0, 1024}), std::nullopt},
        {"a verifier longer than RPC allows", Words({xid, 1, 0, 1, 0xFFFFFFFC, 0, 1024}), std::nullopt},
        {"cut short before the port", Words({xid, 1, 0, 0, 0, 0}), std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPortReply(c.reply, xid), c.port) << c.what;
    }
    // Six whole words and one byte make 25 bytes, where a full port needs 28.
    std::vector<std::uint8_t> partWord = Words({xid, 1, 0, 0, 0, 0});
    partWord.push_back(4);
    EXPECT_EQ(GetPortReply(partWord, xid), std::nullopt) << "a port of one byte";
}

// An unset or empty variable leaves the choice to the description. Any other value overrides it:
// zero, a negative number or text such as 2s turns the broadcast off, and 999999 is cut to 60000
// ms.
TEST(HostBroadcast, TheVariableTurnsTheBroadcastOnOrOffWhateverTheDescriptionSays)
{
    using std::chrono::milliseconds;
    const struct {
        const char* variable;  // null: unset
        std::optional<milliseconds> described;
        std::optional<milliseconds> wait;
    } cases[] = {
        {nullptr, std::nullopt, std::nullopt},      {nullptr, milliseconds(300), milliseconds(300)},
        {"", milliseconds(300), milliseconds(300)}, {"1500", std::nullopt, milliseconds(1500)},
        {"0", milliseconds(300), std::nullopt},     {"-5", milliseconds(300), std::nullopt},
        {"2s", milliseconds(300), std::nullopt},    {"999999", std::nullopt, milliseconds(60000)},
    };
    for (const auto& c : cases) {
        if (c.variable) {
            setenv("SIMVISA_BROADCAST_MS", c.variable, 1);
        } else {
            // Also removes a value inherited from the environment the tests were started in, which
            // would spoil the unset rows.
            unsetenv("SIMVISA_BROADCAST_MS");
        }
        EXPECT_EQ(BroadcastWait(c.described), c.wait) << (c.variable ? c.variable : "(unset)");
    }
    // Environment variables belong to the whole process, so the last row's value would otherwise
    // reach tests that run later.
    unsetenv("SIMVISA_BROADCAST_MS");
}

}  // namespace
