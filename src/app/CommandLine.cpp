#include "app/CommandLine.h"

namespace {

// Where the option's two characters begin, or npos.
std::string::size_type FindOption(const std::string& lowerArgs, char letter)
{
    const std::string::size_type slashForm = lowerArgs.find(std::string{'/', letter});
    return slashForm != std::string::npos ? slashForm : lowerArgs.find(std::string{'-', letter});
}

std::string UpperCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::string LowerCaseArguments(const std::string& arguments)
{
    // Only A to Z, whatever the locale: the program's own options and names are plain ASCII.
    std::string lower = arguments;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool HasOption(const std::string& lowerArgs, char letter)
{
    return FindOption(lowerArgs, letter) != std::string::npos;
}

std::string OptionValue(const std::string& lowerArgs, char letter, bool* present)
{
    const std::string::size_type option = FindOption(lowerArgs, letter);
    if (present != nullptr) {
        *present = option != std::string::npos;
    }
    if (option == std::string::npos) {
        return {};
    }
    const std::string::size_type start = lowerArgs.find_first_not_of(' ', option + 2);
    if (start == std::string::npos) {
        return {};
    }
    return lowerArgs.substr(start, lowerArgs.find(' ', start) - start);
}

CommandLine ReadCommandLine(const std::string& arguments)
{
    const std::string lowerArgs = LowerCaseArguments(arguments);
    CommandLine commandLine;
    bool labelsOption = false;
    const std::string labelsFileName = OptionValue(lowerArgs, 'l', &labelsOption);
    commandLine.labelsFileName = labelsOption ? labelsFileName : kDefaultLabelsFileName;
    commandLine.connection.resource =
        UpperCase(OptionValue(lowerArgs, 'a', &commandLine.connection.resourceNamed));
    commandLine.connection.askAlways = HasOption(lowerArgs, 'n');
    commandLine.connection.reset = HasOption(lowerArgs, 'r');
    return commandLine;
}
