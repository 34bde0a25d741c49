#pragma once
// The relays that close and open name: a channel, row digit then column digit ("12"), or the
// labels of a row and a column joined by a colon ("Row 1:Col 2"), as the labels file gives them.

#include <string>

#include "core/LabelsFile.h"

// A channel is 10 x row + column.
constexpr int kChannelRowWeight = 10;

// The channel (10 x row + column) that `text` names, or -1 with the reason in `error`.
int ParseChannel(const std::string& text, const LabelEntries& labels, std::string& error);

// "Row 1:Col 2": the labels of `channel`'s row and column.
std::string ChannelLabels(int channel, const LabelEntries& labels);

// "12": the channel's two digits.
std::string ChannelDigits(int channel);
