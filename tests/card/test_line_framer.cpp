/*
 * Feeds text to a line framer in pieces and compares the messages that reach its sink. Collected
 * stores an oversized message as a marker among the others, so one comparison covers content,
 * order and count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineFramer.h"

namespace {

using kvm4410::LineFramer;

struct Collected {
    std::vector<std::string> messages;
    // The lambda holds this object's address, so the Collected must outlive the sink.
    LineFramer::Sink Sink()
    {
        return [this](std::string_view message, bool overlong) {
            messages.push_back(overlong ? "<overlong>" : std::string(message));
        };
    }
};

TEST(LineFramer, CutsAtTheTerminatorAcrossFeeds)
{
    LineFramer framer("\r\n", 16);
    Collected out;
    framer.Feed("*IDN?\r", out.Sink());
    framer.Feed("\nROUT:CLOS (@1", out.Sink());
    framer.Feed("2)\r\n\r\n", out.Sink());
    EXPECT_EQ(out.messages, (std::vector<std::string>{"*IDN?", "ROUT:CLOS (@12)", ""}));
}

TEST(LineFramer, EndCompletesAPartialMessage)
{
    LineFramer framer("\n", 16);
    Collected out;
    framer.Feed("*OPC?", out.Sink());
    EXPECT_TRUE(out.messages.empty());
    framer.End(out.Sink());
    // The second End must add nothing, not even an empty message.
    framer.End(out.Sink());
    EXPECT_EQ(out.messages, (std::vector<std::string>{"*OPC?"}));
}

TEST(LineFramer, OverlongMessageIsRefusedOnceAndTheNextOneComesThrough)
{
    LineFramer framer("\r\n", 8);
    Collected out;
    // These 10,000 characters without a terminator give one report. The limit is inclusive: 8
    // characters pass below and 9 do not.
    for (int i = 0; i < 1000; ++i) framer.Feed("0123456789", out.Sink());
    framer.Feed("\r", out.Sink());
    framer.Feed("\n*OPC?\r\n", out.Sink());
    framer.Feed("12345678\r\n", out.Sink());
    framer.Feed("123456789\r\n", out.Sink());
    EXPECT_EQ(out.messages, (std::vector<std::string>{"<overlong>", "*OPC?", "12345678", "<overlong>"}));
}

TEST(LineFramer, OverlongPartialMessageAtEnd)
{
    LineFramer framer("\n", 4);
    Collected out;
    framer.Feed("0123456789", out.Sink());
    framer.End(out.Sink());
    framer.Feed("ab\n", out.Sink());
    EXPECT_EQ(out.messages, (std::vector<std::string>{"<overlong>", "ab"}));
}

}  // namespace
