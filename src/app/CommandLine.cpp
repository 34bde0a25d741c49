#include "app/CommandLine.h"

#include <utility>

namespace {

// The options that take a value; the word that is such an option's value is never an option.
bool TakesValue(char letter)
{
    return letter == 'l' || letter == 'a';
}

// Where the option's two characters begin, or npos. An option begins a word (at the start of the
// text or after a space); the "/" form counts before the "-" form, the first occurrence of either.
std::string::size_type FindOption(const std::string& lowerArgs, char letter)
{
    std::string::size_type dashForm = std::string::npos;
    std::string::size_type position = lowerArgs.find_first_not_of(' ');
    while (position != std::string::npos) {
        std::string::size_type wordEnd = lowerArgs.find(' ', position);
        const std::string::size_type length =
            (wordEnd == std::string::npos ? lowerArgs.size() : wordEnd) - position;
        const char lead = lowerArgs[position];
        if ((lead == '/' || lead == '-') && length >= 2) {
            const char found = lowerArgs[position + 1];
            if (found == letter && lead == '/') {
                return position;
            }
            if (found == letter && dashForm == std::string::npos) {
                dashForm = position;
            }
            // An option alone in its word takes the next word as its value.
            if (TakesValue(found) && length == 2 && wordEnd != std::string::npos) {
                const std::string::size_type value = lowerArgs.find_first_not_of(' ', wordEnd);
                wordEnd = value == std::string::npos ? value : lowerArgs.find(' ', value);
            }
        }
        position = wordEnd == std::string::npos ? wordEnd : lowerArgs.find_first_not_of(' ', wordEnd);
    }
    return dashForm;
}

// Where the value of option `letter` begins in `lowerArgs` and how long it is; {npos, 0} when the
// option does not occur.
std::pair<std::string::size_type, std::string::size_type> ValueSpan(const std::string& lowerArgs, char letter)
{
    const std::string::size_type option = FindOption(lowerArgs, letter);
    if (option == std::string::npos) {
        return {std::string::npos, 0};
    }
    const std::string::size_type start = lowerArgs.find_first_not_of(' ', option + 2);
    if (start == std::string::npos) {
        return {lowerArgs.size(), 0};
    }
    const std::string::size_type end = lowerArgs.find(' ', start);
    return {start, (end == std::string::npos ? lowerArgs.size() : end) - start};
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
    const auto [start, length] = ValueSpan(lowerArgs, letter);
    if (present != nullptr) {
        *present = start != std::string::npos;
    }
    return start != std::string::npos ? lowerArgs.substr(start, length) : std::string();
}

CommandLine ReadCommandLine(const std::string& arguments)
{
    const std::string lowerArgs = LowerCaseArguments(arguments);
    CommandLine commandLine;
    // Lower-casing keeps every character in its place, so the value's place in the original text
    // gives the name as it was typed.
    const auto [start, length] = ValueSpan(lowerArgs, 'l');
    if (start != std::string::npos) {
        commandLine.labelsFileName = lowerArgs.substr(start, length);
        commandLine.labelsFileNameAsTyped = arguments.substr(start, length);
    } else {
        commandLine.labelsFileName = kDefaultLabelsFileName;
        commandLine.labelsFileNameAsTyped = kDefaultLabelsFileName;
    }
    commandLine.connection.resource =
        UpperCase(OptionValue(lowerArgs, 'a', &commandLine.connection.resourceNamed));
    commandLine.connection.askAlways = HasOption(lowerArgs, 'n');
    commandLine.connection.reset = HasOption(lowerArgs, 'r');
    return commandLine;
}
