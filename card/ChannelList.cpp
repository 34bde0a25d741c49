/*
 * Parses channel lists into channel numbers, all or nothing. ParseChannelListParameter strips the
 * brackets and hands the inside to ParseChannelList, which turns each item into two corners, a
 * lone channel being both, and walks the rectangle between them. A syntax error anywhere outranks
 * a channel that the matrix lacks, so parsing goes on after an out-of-range item.
 */
#include "ChannelList.h"

namespace kvm4410 {

namespace {

constexpr int kMaxDigits = 9;  // keeps the value of a long digit run inside int

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A channel number: digits only. -1 when it is not a number; a too long number is out of range.
long long ParseChannel(std::string_view text)
{
    if (text.empty()) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
    }
    // Tested after the digit check, so a long run with a letter in it is still a syntax error; ten
    // digits or more become a number that IsChannel refuses.
    if (text.size() > kMaxDigits) return 1'000'000'000;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

int Step(int from, int to)
{
    return from <= to ? 1 : -1;
}

}  // namespace

bool IsChannel(long long channel)
{
    // 14 fails on its column, 40 on its row.
    return channel >= 0 && channel / 10 < kRows && channel % 10 < kColumns;
}

ChannelListResult ParseChannelList(std::string_view list)
{
    ChannelListResult result;
    bool outOfRange = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = Trim(list.substr(0, comma));
        const std::size_t colon = item.find(':');
        const long long first = ParseChannel(Trim(item.substr(0, colon)));
        const long long last =
            colon == std::string_view::npos ? first : ParseChannel(Trim(item.substr(colon + 1)));
        // A missing number, as in 11,,12 or 12:, gives -1 and ends here.
        if (first < 0 || last < 0) return {ChannelListError::Syntax, {}};
        if (!IsChannel(first) || !IsChannel(last)) {
            outOfRange = true;
        } else {
            const int r1 = static_cast<int>(first / 10), c1 = static_cast<int>(first % 10);
            const int r2 = static_cast<int>(last / 10), c2 = static_cast<int>(last % 10);
            // The end is tested after the push, so both corners are included in either direction:
            // 22:11 gives 22, 21, 12, 11.
            for (int r = r1;; r += Step(r1, r2)) {
                for (int c = c1;; c += Step(c1, c2)) {
                    result.channels.push_back(10 * r + c);
                    if (c == c2) break;
                }
                if (r == r2) break;
            }
        }
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    if (outOfRange) return {ChannelListError::OutOfRange, {}};
    return result;
}

ChannelListResult ParseChannelListParameter(std::string_view parameter)
{
    parameter = Trim(parameter);
    // (@) passes this test, but its empty inside is then a syntax error in ParseChannelList.
    if (parameter.size() < 3 || parameter.substr(0, 2) != "(@" || parameter.back() != ')') {
        return {ChannelListError::Syntax, {}};
    }
    return ParseChannelList(parameter.substr(2, parameter.size() - 3));
}

}  // namespace kvm4410
