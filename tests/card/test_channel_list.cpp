/*
 * Runs the channel-list parser on a table of texts, each with the error and the channels it should
 * give, then tries the parenthesised parameter form and the range check for a single number. The
 * table feeds one parameterised test, so a new case is one more row. A failing row prints its
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChannelList.h"

namespace {

using kvm4410::ChannelListError;

struct ListCase {
    const char* text;
    ChannelListError error;
    std::vector<int> channels;
};

class ChannelLists : public testing::TestWithParam<ListCase> {};

TEST_P(ChannelLists, Parse)
{
    const kvm4410::ChannelListResult result = kvm4410::ParseChannelList(GetParam().text);
    EXPECT_EQ(result.error, GetParam().error) << GetParam().text;
    EXPECT_EQ(result.channels, GetParam().channels) << GetParam().text;
}

// A range spans a block of tens and units digits, walked in the direction given: "11:22" gives 11,
// 12, 21, 22 and "22:11" the reverse. Repeats are kept, an error leaves no channels, and in "44,x"
// the syntax error wins over the earlier number out of range.
const ListCase kLists[] = {
    {"12", ChannelListError::None, {12}},
    {"3", ChannelListError::None, {3}},
    {"12,21", ChannelListError::None, {12, 21}},
    {" 12 , 21 ", ChannelListError::None, {12, 21}},
    {"00:33", ChannelListError::None, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}},
    {"11:22", ChannelListError::None, {11, 12, 21, 22}},
    {"22:11", ChannelListError::None, {22, 21, 12, 11}},
    {"03:00", ChannelListError::None, {3, 2, 1, 0}},
    {"12,00:01", ChannelListError::None, {12, 0, 1}},
    {"12,12", ChannelListError::None, {12, 12}},
    {"44", ChannelListError::OutOfRange, {}},
    {"14", ChannelListError::OutOfRange, {}},
    {"00:34", ChannelListError::OutOfRange, {}},
    {"99999999999999999999", ChannelListError::OutOfRange, {}},
    {"", ChannelListError::Syntax, {}},
    {"12,", ChannelListError::Syntax, {}},
    {"1a", ChannelListError::Syntax, {}},
    {"-1", ChannelListError::Syntax, {}},
    {"12:", ChannelListError::Syntax, {}},
    {"1 2", ChannelListError::Syntax, {}},
    {"12:13:20", ChannelListError::Syntax, {}},
    {"44,x", ChannelListError::Syntax, {}},
};

INSTANTIATE_TEST_SUITE_P(Channels, ChannelLists, testing::ValuesIn(kLists));

TEST(ChannelListParameter, NeedsTheParenthesesAndAt)
{
    EXPECT_EQ(kvm4410::ParseChannelListParameter("(@12,21)").channels, (std::vector<int>{12, 21}));
    EXPECT_EQ(kvm4410::ParseChannelListParameter("  (@00)  ").channels, (std::vector<int>{0}));
    // An empty list "(@)" counts as a syntax error too.
    for (const char* bad : {"12", "(12)", "(@12", "@12)", "(@)", "(@12))"}) {
        EXPECT_EQ(kvm4410::ParseChannelListParameter(bad).error, ChannelListError::Syntax) << bad;
    }
}

TEST(Channel, OnlyTheSixteenCrosspoints)
{
    // Digits 0 to 3 in both places give 4 x 4 = 16 numbers.
    int count = 0;
    for (long long channel = -5; channel < 100; ++channel) count += kvm4410::IsChannel(channel) ? 1 : 0;
    EXPECT_EQ(count, 16);
    EXPECT_TRUE(kvm4410::IsChannel(33));
    EXPECT_FALSE(kvm4410::IsChannel(34));
}

}  // namespace
