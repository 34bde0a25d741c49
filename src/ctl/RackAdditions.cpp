/*
 * Merges gateway cards into a YAML rack description by editing its text line by line, without a
 * YAML parser, so the user's layout and comments survive. AddCards splits the text into views,
 * finds the top-level resources block and its indentation, then skips or names each card and
 * collects the new entries in a separate string. The description is replaced only at the very end,
 * so a failure leaves it as it was.
 */
#include "ctl/RackAdditions.h"

#include <string_view>

namespace {

constexpr std::string_view kResourcesKey = "resources:";
constexpr int kMaxBoards = 100;

// The views point into `text`, so they last only as long as the caller's string is unchanged. A
// final newline adds no empty line: "a\nb\n" and "a\nb" both give two.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

std::size_t Indent(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

bool IsBlankOrComment(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

// Whether the description's text holds `name` as a key at any depth ("  NAME:").
bool HasKey(const std::vector<std::string_view>& lines, const std::string& name)
{
    for (const std::string_view line : lines) {
        const std::string_view key = line.substr(Indent(line));
        // The colon after the name keeps a longer key that merely begins with it from matching.
        if (key.starts_with(name + ":")) {
            return true;
        }
    }
    return false;
}

std::string Entry(const GatewayCard& card, const std::string& name, const std::string& indent)
{
    // Twice the block's own indentation puts the fields one level below the name, so two spaces
    // give four.
    const std::string inner = indent + indent;
    return indent + name + ":\n" + inner + "vxi11: {host: \"" + card.host + "\", device: \"" +
           card.DeviceName() + "\"}\n" + inner +
           "attributes: {VI_ATTR_INTF_TYPE: 3, VI_ATTR_VXI_LA: " + std::to_string(card.LogicalAddress()) +
           ", VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2}\n";
}

}  // namespace

std::string GatewayCard::DeviceName() const
{
    return "gpib0," + std::to_string(primary) + "," + std::to_string(secondary);
}

bool AddCards(std::string& description, const std::vector<GatewayCard>& cards, RackAdditions& added,
              std::string& error)
{
    std::vector<std::string_view> lines = Lines(description);
    // The top-level "resources:" line, and the indentation of its first entry.
    std::size_t keyLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only a key at column 0 counts; an indented "resources:" belongs to some other block.
        if (lines[i].starts_with(kResourcesKey)) {
            keyLine = i;
            break;
        }
    }
    std::string indent = "  ";
    if (keyLine < lines.size()) {
        const std::string_view after = lines[keyLine].substr(kResourcesKey.size());
        // A value on the same line, such as "resources: {}", is a flow map, and block entries
        // cannot follow it.
        if (!IsBlankOrComment(after)) {
            error = "its resources are not written one to a line (\"" + std::string(lines[keyLine]) +
                    "\"): add them in that style yourself";
            return false;
        }
        for (std::size_t i = keyLine + 1; i < lines.size(); ++i) {
            if (!IsBlankOrComment(lines[i])) {
                // An unindented line here is the next top-level key, so the block is empty and the
                // two-space default stays.
                if (Indent(lines[i]) > 0) {
                    indent.assign(Indent(lines[i]), ' ');
                }
                break;
            }
        }
    }
    std::string entries;
    std::vector<std::string> names;
    for (const GatewayCard& card : cards) {
        // Already described when its host and device are: by the line that gives both.
        const std::string vxi11 =
            "vxi11: {host: \"" + card.host + "\", device: \"" + card.DeviceName() + "\"}";
        std::string existing;
        for (std::size_t i = 0; i < lines.size() && existing.empty(); ++i) {
            const std::string_view key =
                i > 0 ? lines[i - 1].substr(Indent(lines[i - 1])) : std::string_view();
            // This compares text, so it recognises only the spacing and quoting that Entry writes,
            // directly below a line that ends in a colon.
            if (lines[i].find(vxi11) != std::string_view::npos && key.ends_with(':')) {
                existing = std::string(key.substr(0, key.size() - 1));
            }
        }
        if (!existing.empty()) {
            added.present.push_back(existing);
            continue;
        }
        std::string name;
        for (int board = 0; board < kMaxBoards && name.empty(); ++board) {
            const std::string candidate =
                "GPIB-VXI" + std::to_string(board) + "::" + std::to_string(card.LogicalAddress()) + "::INSTR";
            bool taken = HasKey(lines, candidate);
            // Names given out in this call are not in `lines` yet. Two new cards with secondary 1
            // both have logical address 8 and become GPIB-VXI0::8::INSTR and GPIB-VXI1::8::INSTR.
            for (const std::string& other : names) {
                taken = taken || other == candidate;
            }
            if (!taken) {
                name = candidate;
            }
        }
        if (name.empty()) {
            error = "every GPIB-VXI board up to " + std::to_string(kMaxBoards) +
                    " has a card at logical address " + std::to_string(card.LogicalAddress());
            return false;
        }
        names.push_back(name);
        entries += Entry(card, name, indent);
    }
    if (entries.empty()) {
        return true;
    }
    std::string text;
    if (keyLine == lines.size()) {
        text = description;
        // Without this, the new key would be joined to an unterminated last line.
        if (!text.empty() && text.back() != '\n') {
            text += '\n';
        }
        text += std::string(kResourcesKey) + "\n" + entries;
    } else {
        // After the last line of the block: the next top-level key ends it, and the comments and
        // blank lines just before that key go with it.
        std::size_t end = keyLine + 1;
        for (std::size_t i = keyLine + 1;
             i < lines.size() && (IsBlankOrComment(lines[i]) || Indent(lines[i]) > 0); ++i) {
            // With the key at index 0, entries at 1 to 3, a blank at 4, a comment at 5 and the
            // next key at 6, `end` stops at 4.
            if (!IsBlankOrComment(lines[i])) {
                end = i + 1;
            }
        }
        for (std::size_t i = 0; i < end; ++i) {
            text.append(lines[i]).append("\n");
        }
        text += entries;
        for (std::size_t i = end; i < lines.size(); ++i) {
            text.append(lines[i]).append("\n");
        }
    }
    // `lines` views the old text, so this must come after its last use.
    description = std::move(text);
    added.written = std::move(names);
    return true;
}
