#pragma once
// The card's channel lists, as the card parses them and the driver checks them before sending.
//
// A channel is 10 x row + column, rows and columns 0 to 3. A list is a comma-separated sequence
// of channels and ranges "first:last"; a range covers the rectangle of rows and columns between
// its two corners, row by row, each counted in the direction from first to last, so "00:33" is
// the whole matrix in channel order and "11:22" is 11, 12, 21, 22. Blanks around items are passed
// over. In a command the list stands inside "(@" and ")".

#include <string_view>
#include <vector>

namespace kvm4410 {

enum class ChannelListError {
    None,
    Syntax,      // not a channel list at all
    OutOfRange,  // well formed, but names a channel that the matrix lacks
};

struct ChannelListResult {
    ChannelListError error = ChannelListError::None;
    std::vector<int> channels;  // in list order; empty when error is not None
};

constexpr int kRows = 4;
constexpr int kColumns = 4;

bool IsChannel(long long channel);

// The list between "(@" and ")".
ChannelListResult ParseChannelList(std::string_view list);

// A command parameter: "(@" list ")".
ChannelListResult ParseChannelListParameter(std::string_view parameter);

}  // namespace kvm4410
