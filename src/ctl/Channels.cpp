/*
 * Translates between the text that names a relay and its channel number. ParseChannel tries the
 * two digits first and then compares the text with ChannelLabels of all 16 relays, so parsing and
 * printing share one spelling.
 */
#include "ctl/Channels.h"

#include <string_view>

#include "core/RelayGroups.h"

namespace {

// Labels entries: columns 0 to 3, then rows 0 to 3.
std::string_view RowLabel(const LabelEntries& labels, int row)
{
    return LabelText(labels[kMatrixLines + row]);
}

std::string_view ColumnLabel(const LabelEntries& labels, int column)
{
    return LabelText(labels[column]);
}

bool IsLineDigit(char c)
{
    return c >= '0' && c < '0' + kMatrixLines;
}

}  // namespace

int ParseChannel(const std::string& text, const LabelEntries& labels, std::string& error)
{
    // A name by labels has at least a colon, so two digits never hide one; "14" is refused because
    // the last line is 3.
    if (text.size() == 2 && IsLineDigit(text[0]) && IsLineDigit(text[1])) {
        return kChannelRowWeight * (text[0] - '0') + (text[1] - '0');
    }
    // Labels may hold a colon themselves: every row and column pair is tried whole.
    int found = -1;
    int matches = 0;
    for (int row = 0; row < kMatrixLines; ++row) {
        for (int column = 0; column < kMatrixLines; ++column) {
            if (text == ChannelLabels(kChannelRowWeight * row + column, labels)) {
                found = kChannelRowWeight * row + column;
                ++matches;
            }
        }
    }
    // Row "A" with column "B:C" and row "A:B" with column "C" both give "A:B:C": two matches, so
    // neither relay is taken.
    if (matches == 1) {
        return found;
    }
    error = matches == 0 ? "\"" + text +
                               "\" is no channel: two digits 0 to 3 (row, column) or \"ROW:COLUMN\" by labels"
                         : "\"" + text + "\" names " + std::to_string(matches) + " relays: the labels repeat";
    return -1;
}

std::string ChannelLabels(int channel, const LabelEntries& labels)
{
    // Channel 12 has row 1 and column 2, which are entries 5 and 2 of the labels.
    std::string text(RowLabel(labels, channel / kChannelRowWeight));
    text += ':';
    text += ColumnLabel(labels, channel % kChannelRowWeight);
    return text;
}

std::string ChannelDigits(int channel)
{
    return {static_cast<char>('0' + channel / kChannelRowWeight),
            static_cast<char>('0' + channel % kChannelRowWeight)};
}
