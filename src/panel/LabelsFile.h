#pragma once
// The labels file: row and column labels of up to 7 characters, in sections that apply to the
// cards whose address text begins with the section's tag.
//
//   // a comment, from a double slash to the line end
//   COL1[Input]       column 1 (COL0 to COL3)
//   ROW2[Output]      row 2 (ROW0 to ROW3)
//   [VXI0::112]       the following lines apply only to addresses beginning with VXI0::112

#include <iosfwd>

class CInstrument;

// Entries 0 to 3 label columns 0 to 3, entries 4 to 7 rows 0 to 3; each holds at most 7
// characters and a terminating zero.
constexpr int kLabelCount = 8;
constexpr int kLabelSize = 8;
using LabelEntries = char[kLabelCount][kLabelSize];

// A labels file of exactly this name that does not open is written as an example.
constexpr const char* kExampleLabelsFileName = "kvm7720.lbl";

// Applies the labels file text in `file` to `labels`, character by character to its end. Asks
// `instrument` for its address text at each complete tag. Reports nothing: what does not fit the
// grammar is passed over. Reads bytes as they are, with a CR LF pair as one line end.
void ReadLabelsFile(std::istream& file, CInstrument& instrument, LabelEntries& labels);

// Creates or overwrites the example labels file in the current directory, each line ending in
// CR LF. A file that cannot be created is passed over silently.
void WriteExampleLabelsFile();

// The panel's way to its labels: opens the labels file that `instrument` names, for reading and
// without locking anyone out, and reads it into `labels`; when it does not open and its name is
// exactly kExampleLabelsFileName, writes the example instead. Otherwise `labels` keep what they
// hold.
void LoadLabelsFile(CInstrument& instrument, LabelEntries& labels);
