#pragma once
// The option search that every option of the program shares.
//
// The argument text is read as words, the way the text was joined from the program's arguments:
// words are separated by spaces outside double quotes; a double quote opens or closes a quoted
// stretch and is not part of the word; inside a word, backslashes followed by a double quote stand
// for half as many backslashes, and an odd one out makes that quote a plain character (\" is a
// quote); other backslashes are plain characters. So a quoted word is one word, spaces and all,
// without its quotes.
//
// An option is "/" or "-" and the option's letter (in either case), both outside quotes, at the
// beginning of a word. A word may be made of several options, one directly behind the other
// ("/n/r", "-n-r", "-r/n"); an option that takes a value ends them, and so does anything that is
// no option: the rest of the word is then the option's value, or is ignored. A word that only
// holds such characters inside quotes, or further on, is no option: the "/" and "-" inside file
// names are not options. The "/" form is looked for first; only if it does not occur at all is the
// "-" form looked for; of either form the first occurrence counts. A value is the rest of the
// option's word, or, when nothing follows the option in its word, the whole next word, which is
// then never itself taken as an option.

#include <string>

#include "core/ConnectionOptions.h"
#include "core/LabelsFile.h"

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

// The two words the program answers on standard output, without a display and without starting:
// "--help" and "--version", each a word of its own that is no option's value.
enum class InformationRequest {
    None,
    Help,
    Version,
};

// The first of the two words in the argument text, or None.
InformationRequest FindInformationRequest(const std::string& arguments);

// What "--help" prints: the options and what the program needs to show its window.
extern const char* const kProgramUsage;
