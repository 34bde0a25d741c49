/*
 * Turns labels text into the card's column and row labels, one character at a time through a state
 * machine, and finds, logs or creates the file it comes from. LoadLabelsFile reads the file into
 * memory and hands it as a stream to ReadLabelsFile, which feeds a LabelsReader that writes
 * straight into the caller's array. Entries that no line names keep their earlier text, so a
 * caller that wants defaults calls SetDefaultLabels first. The reader remembers across lines
 * whether the current section applies to the card.
 */
#include "core/LabelsFile.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/File.h"
#include "core/Log.h"
#include "core/RelayGroups.h"

namespace {

// The place reached within a line. COL1[Input] runs through Start, ColO, ColL, ColDigit,
// ColBracket, Label and Done; a tag line through Start, Tag and Done. The Col and Row states are
// named after the character awaited next.
enum class ParseState {
    Start,
    ColO,
    ColL,
    ColDigit,
    ColBracket,
    RowO,
    RowW,
    RowDigit,
    RowBracket,
    Label,
    Tag,
    Done,
};

constexpr int kMaxLabelLength = kLabelSize - 1;
constexpr std::string::size_type kMaxTagLength = 30;

// Two slashes in a row make the rest of the line a comment; a skipped line counts as one.
constexpr int kCommentSlashes = 2;

// The text line without slashes does no harm when the example is read back: in "will set the
// labels for row 2" the first c or r is the one ending "for", and the space after it is not the O
// expected, so the rest is skipped. The array size must match the number of lines, as a larger one
// would add empty lines to the file.
constexpr std::array<std::string_view, 21> kExampleLines = {
    "// This is an example labels file. ",
    "// One label of up to 7 characters may be",
    "// provided for any of the 4 columns or",
    "// 4 rows.  Positions that are not listed",
    "// will be given default labels.",
    "// Lines preceded by a double slash (//) will be",
    "// ignored.  Only one label may be listed on a line.",
    "// The references are COLc, where c can be 0 through 3",
    "// or ROWr where r can be 0 through 3.  Leading",
    "// spaces in the will be ignored.  For example",
    "ROW2[Row 2]",
    "COL1[Col 1]",
    "will set the labels for row 2 and column 1 respectively.",
    "// Tags may be given so that the labels will depend upon",
    "// the instrument address.  For example, lines following the",
    "[VXI0::112]",
    "// tag will only be used with VXI instruments at Logical Address 112.",
    "// Lines following the",
    "[GPIB0::9::14]",
    "// tag will only be used with non-VXI instruments at primary address 9,",
    "// secondary address 14.",
};

bool IsPrintable(unsigned char c)
{
    return c >= 32 && c <= 126;
}

class LabelsReader {
public:
    LabelsReader(LabelsCard& instrument, LabelEntries& labels) : m_instrument(instrument), m_labels(labels) {}

    void Feed(unsigned char c)
    {
        if (c == '/') {
            // Saturating keeps the count defined on any line; past 2 only "not exactly 2" matters.
            if (m_slashCount <= kCommentSlashes) {
                ++m_slashCount;
            }
            // Equal to 2 only at the second slash, so the state is reset once. Further slashes, or
            // one after SkipLine, take the count to 3 and leave the state alone.
            if (m_slashCount == kCommentSlashes) {
                m_state = ParseState::Start;
            }
        } else if (m_slashCount == 1) {
            // A lone slash is an ordinary character, already parsed: A/B is a label of three
            // characters.
            m_slashCount = 0;
        }
        // Must come before the skip test below, or a comment would run on to the end of the file.
        if (c == '\n') {
            m_state = ParseState::Start;
            m_slashCount = 0;
        }
        if (m_slashCount >= kCommentSlashes) {
            return;
        }
        Parse(c);
    }

private:
    void SkipLine() { m_slashCount = kCommentSlashes; }

    void Parse(unsigned char c)
    {
        switch (m_state) {
            case ParseState::Start:
                if ((c == 'C' || c == 'c') && m_sectionAccepted) {
                    m_state = ParseState::ColO;
                } else if ((c == 'R' || c == 'r') && m_sectionAccepted) {
                    m_state = ParseState::RowO;
                } else if (c == '[') {
                    // A bracket opens a tag even in a section that does not apply; otherwise no
                    // later tag could switch labels on again.
                    m_tag.clear();
                    m_state = ParseState::Tag;
                }
                break;
            case ParseState::ColO:
                Expect(c, 'O', ParseState::ColL);
                break;
            case ParseState::ColL:
                Expect(c, 'L', ParseState::ColDigit);
                break;
            case ParseState::RowO:
                Expect(c, 'O', ParseState::RowW);
                break;
            case ParseState::RowW:
                Expect(c, 'W', ParseState::RowDigit);
                break;
            case ParseState::ColDigit:
                TakeDigit(c, 0, ParseState::ColBracket);
                break;
            case ParseState::RowDigit:
                // Rows follow the four columns: ROW2 gives 4 + 2, entry 6.
                TakeDigit(c, 4, ParseState::RowBracket);
                break;
            case ParseState::ColBracket:
            case ParseState::RowBracket:
                if (c == '[') {
                    m_labelLength = 0;
                    m_labels[m_entry][kMaxLabelLength] = '\0';
                    m_state = ParseState::Label;
                }
                break;
            case ParseState::Label:
                if (c == ']') {
                    // Only a label with characters ends the entry: an empty one leaves the old text.
                    if (m_labelLength > 0) {
                        m_labels[m_entry][m_labelLength] = '\0';
                    }
                    SkipLine();
                    m_state = ParseState::Done;
                } else if (c == ' ' && m_labelLength == 0) {
                    // Leading spaces are dropped.
                } else if (IsPrintable(c) && m_labelLength < kMaxLabelLength) {
                    // Characters past the seventh are passed over until the bracket closes:
                    // "Output A" is kept as "Output " with its trailing space.
                    m_labels[m_entry][m_labelLength++] = static_cast<char>(c);
                }
                break;
            case ParseState::Tag:
                if (c == ']') {
                    // A prefix match in which case counts: VXI0::11 also admits an address
                    // beginning with VXI0::112, and an empty tag admits every address. The result
                    // holds until the next tag closes.
                    m_sectionAccepted = m_instrument.GetAddressString().starts_with(m_tag);
                    SkipLine();
                    m_state = ParseState::Done;
                } else if (c != ' ' && m_tag.size() < kMaxTagLength) {
                    // Spaces are dropped and do not count; a longer tag is compared by its first
                    // 30 other characters.
                    m_tag.push_back(static_cast<char>(c));
                }
                break;
            case ParseState::Done:
                break;
        }
    }

    // One letter of COL or ROW, in either case; anything else makes the line a comment.
    void Expect(unsigned char c, char upper, ParseState next)
    {
        if (c == static_cast<unsigned char>(upper) || c == static_cast<unsigned char>(upper - 'A' + 'a')) {
            m_state = next;
        } else {
            SkipLine();
            m_state = ParseState::Start;
        }
    }

    // The first digit 0 to 3 chooses the entry; anything before it is passed over.
    void TakeDigit(unsigned char c, int firstEntry, ParseState next)
    {
        // COL12[ chooses entry 1: the next state looks only for the bracket and passes over the 2.
        if (c >= '0' && c <= '3') {
            m_entry = firstEntry + (c - '0');
            m_state = next;
        }
    }

    LabelsCard& m_instrument;
    LabelEntries& m_labels;
    ParseState m_state = ParseState::Start;
    int m_slashCount = 0;
    // True at the start, so that lines before the first tag apply to every card.
    bool m_sectionAccepted = true;
    int m_entry = 0;  // chosen by the digit that leads to a label's bracket
    int m_labelLength = 0;
    std::string m_tag;
};

std::string QuotedLabels(const LabelEntries& labels)
{
    std::string text;
    for (const char* label : labels) {
        text.append(text.empty() ? "\"" : " \"").append(LabelText(label)).append("\"");
    }
    return text;
}

}  // namespace

std::string_view LabelText(const char* label)
{
    const auto* end = static_cast<const char*>(std::memchr(label, '\0', kLabelSize));
    return {label, static_cast<std::size_t>(end != nullptr ? end - label : kLabelSize)};
}

void SetDefaultLabels(LabelEntries& labels)
{
    std::memset(labels, 0, sizeof labels);
    for (int entry = 0; entry < kLabelCount; ++entry) {
        // Entry 6 gives 6 % 4 = 2 and lies past the columns, so its text is "Row 2".
        const int line = entry % kMatrixLines;
        std::snprintf(labels[entry], kLabelSize, entry < kMatrixLines ? "Col %d" : "Row %d", line);
    }
}

void ReadLabelsFile(std::istream& file, LabelsCard& instrument, LabelEntries& labels)
{
    LabelsReader reader(instrument, labels);
    // Read directly, so that a failing read arrives below as an exception; the stream's own read
    // functions would by default catch it and only set a flag. The stream must have a buffer.
    std::streambuf* buffer = file.rdbuf();
    using Traits = std::streambuf::traits_type;
    // A stream that fails to read ends the reading like its end would: what was read counts.
    try {
        std::size_t count = 0;
        // A carriage return dropped below still counts towards the limit, because continue runs
        // the increment. The character taken when count has reached the limit is not fed.
        for (Traits::int_type c = buffer->sbumpc();
             !Traits::eq_int_type(c, Traits::eof()) && count < kMaxLabelsFileSize;
             c = buffer->sbumpc(), ++count) {
            // Read as text: a CR LF pair is one line end, on every platform.
            if (c == '\r' && Traits::eq_int_type(buffer->sgetc(), '\n')) {
                continue;
            }
            reader.Feed(static_cast<unsigned char>(Traits::to_char_type(c)));
        }
    } catch (const std::exception& failure) {
        AfxLog(LogArea::Labels, std::string("labels file reading ended by a failure: ") + failure.what());
    }
}

void WriteExampleLabelsFile()
{
    // CR LF line ends, as the example has on every platform.
    std::string text;
    for (std::string_view line : kExampleLines) {
        text.append(line).append("\r\n");
    }
    const char* outcome = "could not be written";
    switch (AfxCreateFileWhole(kExampleLabelsFileName, text)) {
        case FileCreate::Created:
            outcome = "written";
            break;
        case FileCreate::Exists:
            outcome = "left as it is: something of that name exists";
            break;
        case FileCreate::Failed:
            break;
    }
    AfxLog(LogArea::Labels, std::string("example labels file ") + kExampleLabelsFileName + " " + outcome);
}

void LoadLabelsFile(LabelsCard& instrument, LabelEntries& labels, const std::string& typedName)
{
    const std::string name = instrument.GetLabelsFileName();
    // The name arrives lower-cased; this file system tells case apart, so the spelling the user
    // typed comes first, and the lower-cased one only where no file has that spelling.
    std::string opened = typedName.empty() ? name : typedName;
    std::string contents;
    FileRead result = AfxReadRegularFile(opened, kMaxLabelsFileSize, contents);
    AfxLog(LogArea::Labels, "labels file \"" + opened + "\" tried");
    // Only a missing file leads to the second name; a file that exists but is not regular, or
    // fails while being read, settles the matter.
    if (result == FileRead::Missing && opened != name) {
        opened = name;
        result = AfxReadRegularFile(name, kMaxLabelsFileSize, contents);
        AfxLog(LogArea::Labels, "labels file \"" + name + "\" tried");
    }
    switch (result) {
        case FileRead::Read:
        case FileRead::TooLarge:
        case FileRead::Failed: {
            static_assert(kMaxLabelsFileSize == 1024 * 1024, "the log names the limit as 1 MiB");
            const char* outcome = " read";
            if (result == FileRead::TooLarge) {
                outcome =
                    " is larger than the 1 MiB (1048576 bytes) that the reader takes: labels taken from "
                    "its first 1 MiB alone";
            } else if (result == FileRead::Failed) {
                outcome = " read up to a failure";
            }
            AfxLog(LogArea::Labels, "labels file \"" + opened + "\"" + outcome);
            std::istringstream file(contents);
            ReadLabelsFile(file, instrument, labels);
            break;
        }
        case FileRead::NotRegular:
            AfxLog(LogArea::Labels, "labels file \"" + opened + "\" is not a regular file: not read");
            break;
        case FileRead::Missing:
            AfxLog(LogArea::Labels, "labels file \"" + opened + "\" does not exist");
            // The example's name differs from the default one, so a missing kvm4410.lbl creates
            // nothing. The new example is not read: the labels keep their text.
            if (instrument.GetLabelsFileName() == kExampleLabelsFileName) {
                WriteExampleLabelsFile();
            }
            break;
    }
    // Reached after every outcome, so the log also shows the labels that stayed when no file was
    // read.
    AfxLog(LogArea::Labels, "labels " + QuotedLabels(labels));
}
