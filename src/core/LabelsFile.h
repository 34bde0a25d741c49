#pragma once
// The labels file: row and column labels of up to 7 characters, in sections that apply to the
// cards whose address text begins with the section's tag.
//
//   // a comment, from a double slash to the line end
//   COL1[Input]       column 1 (COL0 to COL3)
//   ROW2[Output]      row 2 (ROW0 to ROW3)
//   [VXI0::112]       the following lines apply only to addresses beginning with VXI0::112

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

// What the labels file asks of the card it labels: the panel's instrument object answers, and so
// does kvm4410ctl's card.
class LabelsCard {
public:
    virtual ~LabelsCard() = default;
    virtual std::string GetAddressString() = 0;
    virtual std::string GetLabelsFileName() = 0;

protected:
    LabelsCard() = default;
    LabelsCard(const LabelsCard&) = default;
    LabelsCard& operator=(const LabelsCard&) = default;
};

// Entries 0 to 3 label columns 0 to 3, entries 4 to 7 rows 0 to 3; each holds at most 7
// characters and a terminating zero.
constexpr int kLabelCount = 8;
constexpr int kLabelSize = 8;
using LabelEntries = char[kLabelCount][kLabelSize];

// The labels file read unless "-l" names another.
constexpr const char* kDefaultLabelsFileName = "kvm4410.lbl";

// A labels file of exactly this name that does not exist is written as an example.
constexpr const char* kExampleLabelsFileName = "kvm7720.lbl";

// Far above any real labels file (a few hundred bytes): reading stops there.
constexpr std::size_t kMaxLabelsFileSize = 1024 * 1024;

// The labels before any file: "Col 0" to "Col 3", then "Row 0" to "Row 3".
void SetDefaultLabels(LabelEntries& labels);

// An entry's text, which ends at its zero or, were that missing, at the end of the entry.
std::string_view LabelText(const char* label);

// Applies the labels file text in `file` to `labels`, character by character to its end, to the
// first kMaxLabelsFileSize characters, or to a read that fails. Asks `instrument` for its address
// text at each complete tag. Reports nothing: what does not fit the grammar is passed over. Reads
// bytes as they are, with a CR LF pair as one line end.
void ReadLabelsFile(std::istream& file, LabelsCard& instrument, LabelEntries& labels);

// Creates the example labels file in the current directory, each line ending in CR LF, unless
// something of that name exists. A file that cannot be written completely leaves nothing behind;
// the failure is passed over silently.
void WriteExampleLabelsFile();

// The panel's way to its labels: reads the regular file `typedName` (the name that `instrument`
// names, as the user typed it before it was lower-cased; empty when there is none), or, when no
// file of that spelling exists, the one that `instrument` names, into `labels`; at most its first
// kMaxLabelsFileSize bytes, and the log says when a file holds more. When no file of the instrument's name
// exists and that name is exactly kExampleLabelsFileName, writes the example instead. Otherwise `labels` keep
// what they hold.
void LoadLabelsFile(LabelsCard& instrument, LabelEntries& labels, const std::string& typedName);
