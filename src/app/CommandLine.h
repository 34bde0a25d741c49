#pragma once
// The option search that every option of the program shares.
//
// Options are searched in a lower-cased copy of the argument text. An option's two characters
// count only where they begin a word (at the start of the text or after a space), so that the "/"
// and "-" inside file names are not options; whatever follows them in their word is ignored, or is
// the value of an option that takes one. The "/" form is looked for first; only if it does not
// occur at all is the "-" form looked for; of either form the first occurrence counts. A value
// starts behind the option's two characters and any spaces, and ends at the next space or the end
// of the text; quotes have no meaning, so a value cannot contain a space. The word that is the
// value of "-l" or "-a" is never itself taken as an option.

#include <string>

#include "connection/ConnectionOptions.h"

// The labels file read unless "-l" names another.
constexpr const char* kDefaultLabelsFileName = "kvm4410.lbl";

// Everything the program takes from its command line.
struct CommandLine {
    std::string labelsFileName;         // "-l", or kDefaultLabelsFileName
    std::string labelsFileNameAsTyped;  // the same, before the lower-casing
    ConnectionOptions connection;
};

// Reads the program's options from the argument text as the system hands it over.
CommandLine ReadCommandLine(const std::string& arguments);

// The argument text as options are searched in it: a copy with A to Z turned to lower case.
std::string LowerCaseArguments(const std::string& arguments);

// Whether "/<letter>" or "-<letter>" occurs in `lowerArgs` as an option, by the rules above.
bool HasOption(const std::string& lowerArgs, char letter);

// The value of the option `letter`, possibly empty; empty as well when the option does not occur.
// `present`, when given, tells the two empty cases apart.
std::string OptionValue(const std::string& lowerArgs, char letter, bool* present = nullptr);
