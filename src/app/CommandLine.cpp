#include "app/CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/AsciiCase.h"

namespace {

constexpr std::size_t kNoWord = static_cast<std::size_t>(-1);

// One word of the argument text.
struct Word {
    std::string text;          // its characters, the quoting undone
    char lead = 0;             // '/' or '-' when the word begins as an option, else 0
    char letter = 0;           // then the option's letter, lower-cased
    bool valueInWord = false;  // then whether the word goes on behind the option's two characters
};

// The options that take a value; the word that is such an option's value is never an option.
bool TakesValue(char letter)
{
    return letter == 'l' || letter == 'a';
}

// Appends to `word` what the run of backslashes at `position` stands for, and returns where the
// word goes on: before a double quote, each pair is one backslash and an odd one makes the quote a
// plain character; anywhere else they are plain characters.
std::size_t ReadBackslashes(const std::string& arguments, std::size_t position, std::string& word)
{
    const std::size_t runEnd = std::min(arguments.find_first_not_of('\\', position), arguments.size());
    const std::size_t count = runEnd - position;
    if (runEnd == arguments.size() || arguments[runEnd] != '"') {
        word.append(count, '\\');
        return runEnd;
    }
    word.append(count / 2, '\\');
    if (count % 2 == 0) {
        return runEnd;  // the quote opens or closes a quoted stretch
    }
    word += '"';
    return runEnd + 1;
}

std::vector<Word> SplitWords(const std::string& arguments)
{
    std::vector<Word> words;
    std::size_t position = arguments.find_first_not_of(' ');
    while (position != std::string::npos) {
        const std::size_t begin = position;
        Word word;
        bool quoted = false;
        while (position < arguments.size() && (quoted || arguments[position] != ' ')) {
            const char c = arguments[position];
            if (c == '\\') {
                position = ReadBackslashes(arguments, position, word.text);
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
            } else {
                word.text += c;
            }
            ++position;
        }
        // Both characters plain ones outside quotes, so they are the first two of the text too.
        const std::size_t length = position - begin;
        const char lead = arguments[begin];
        if (length >= 2 && (lead == '/' || lead == '-') && arguments[begin + 1] != '"' &&
            arguments[begin + 1] != '\\') {
            word.lead = lead;
            word.letter = AsciiLowerCase(arguments[begin + 1]);
            word.valueInWord = length > 2;
        }
        words.push_back(std::move(word));
        position = arguments.find_first_not_of(' ', position);
    }
    return words;
}

// The index of the word that is option `letter`, or kNoWord: the "/" form counts before the "-"
// form, the first occurrence of either.
std::size_t FindOption(const std::vector<Word>& words, char letter)
{
    std::size_t dashForm = kNoWord;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const Word& word = words[index];
        if (word.lead == 0) {
            continue;
        }
        if (word.letter == letter) {
            if (word.lead == '/') {
                return index;
            }
            if (dashForm == kNoWord) {
                dashForm = index;
            }
        }
        // An option alone in its word takes the next word as its value.
        if (TakesValue(word.letter) && !word.valueInWord) {
            ++index;
        }
    }
    return dashForm;
}

// The value of option `letter`, possibly empty; nothing when the option does not occur.
std::optional<std::string> FindValue(const std::vector<Word>& words, char letter)
{
    const std::size_t index = FindOption(words, letter);
    if (index == kNoWord) {
        return std::nullopt;
    }
    if (words[index].valueInWord) {
        return words[index].text.substr(2);
    }
    return index + 1 < words.size() ? words[index + 1].text : std::string();
}

}  // namespace

std::string LowerCaseArguments(const std::string& arguments)
{
    return AsciiLowerCase(arguments);
}

bool HasOption(const std::string& lowerArgs, char letter)
{
    return FindOption(SplitWords(lowerArgs), letter) != kNoWord;
}

std::string OptionValue(const std::string& lowerArgs, char letter, bool* present)
{
    std::optional<std::string> value = FindValue(SplitWords(lowerArgs), letter);
    if (present != nullptr) {
        *present = value.has_value();
    }
    return value.value_or(std::string());
}

CommandLine ReadCommandLine(const std::string& arguments)
{
    // Lower-casing changes no quote, backslash or space, so the words of the text as typed are the
    // words of its lower-cased copy: the labels file name is read as typed and lower-cased after.
    const std::vector<Word> words = SplitWords(arguments);
    CommandLine commandLine;
    commandLine.labelsFileNameAsTyped = FindValue(words, 'l').value_or(kDefaultLabelsFileName);
    commandLine.labelsFileName = LowerCaseArguments(commandLine.labelsFileNameAsTyped);
    const std::optional<std::string> resource = FindValue(words, 'a');
    commandLine.connection.resourceNamed = resource.has_value();
    commandLine.connection.resource = AsciiUpperCase(resource.value_or(std::string()));
    commandLine.connection.askAlways = FindOption(words, 'n') != kNoWord;
    commandLine.connection.reset = FindOption(words, 'r') != kNoWord;
    return commandLine;
}
