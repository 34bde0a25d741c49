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
    std::string text;            // its characters, the quoting undone
    std::vector<char> options;   // the letters of the options it is made of, lower-cased, in order
    std::size_t valueBegin = 0;  // where in `text` the value of its last option begins, if it takes one
    bool valueInWord = false;    // whether that value is in the word (else it is the next word)
};

// The options that take a value; the word that is such an option's value is never an option.
bool TakesValue(char letter)
{
    return letter == 'l' || letter == 'a';
}

bool IsOptionLetter(char letter)
{
    return TakesValue(letter) || letter == 'n' || letter == 'r';
}

// Reads the options a word is made of, from its start: "/" or "-" and a letter, both plain
// characters (outside quotes, no escape), as many as follow each other directly. An option that
// takes a value ends them, its value the rest of the word; so does anything that is no option, and
// then the rest of the word is passed over.
void ReadOptions(Word& word, const std::vector<bool>& plain)
{
    std::size_t position = 0;
    while (position + 1 < word.text.size() && plain[position] && plain[position + 1] &&
           (word.text[position] == '/' || word.text[position] == '-')) {
        const char letter = AsciiLowerCase(word.text[position + 1]);
        if (!IsOptionLetter(letter)) {
            return;
        }
        word.options.push_back(letter);
        position += 2;
        if (TakesValue(letter)) {
            word.valueBegin = position;
            word.valueInWord = position < word.text.size();
            return;
        }
    }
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
        Word word;
        std::vector<bool> plain;  // per character of the text: neither quoted nor escaped
        bool quoted = false;
        while (position < arguments.size() && (quoted || arguments[position] != ' ')) {
            const char c = arguments[position];
            if (c == '\\') {
                position = ReadBackslashes(arguments, position, word.text);
                plain.resize(word.text.size(), false);
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
            } else {
                word.text += c;
                plain.push_back(!quoted);
            }
            ++position;
        }
        ReadOptions(word, plain);
        words.push_back(std::move(word));
        position = arguments.find_first_not_of(' ', position);
    }
    return words;
}

// Whether the word's last option takes the next word as its value.
bool ValueInNextWord(const Word& word)
{
    return !word.options.empty() && TakesValue(word.options.back()) && !word.valueInWord;
}

// The index of the word that holds option `letter`, or kNoWord: the "/" form counts before the
// "-" form, the first occurrence of either.
std::size_t FindOption(const std::vector<Word>& words, char letter)
{
    std::size_t dashForm = kNoWord;
    for (std::size_t index = 0; index < words.size(); ++index) {
        const Word& word = words[index];
        for (std::size_t option = 0; option < word.options.size(); ++option) {
            if (word.options[option] != letter) {
                continue;
            }
            // The options stand one behind the other from the word's start, two characters each.
            if (word.text[2 * option] == '/') {
                return index;
            }
            if (dashForm == kNoWord) {
                dashForm = index;
            }
        }
        if (ValueInNextWord(word)) {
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
        return words[index].text.substr(words[index].valueBegin);
    }
    return index + 1 < words.size() ? words[index + 1].text : std::string();
}

}  // namespace

const char* const kProgramUsage =
    "usage: kvm4410sfp [-l FILE] [-a RESOURCE] [-n] [-r]\n"
    "The soft front panel of the KV M4410 relay matrix card.\n"
    "options (each also with / for -, in either case):\n"
    "  -l FILE       the labels file (default kvm4410.lbl in the current folder)\n"
    "  -a RESOURCE   connect to this VISA resource without searching\n"
    "  -n            accept every instrument found and always let you choose\n"
    "  -r            reset the card when its session opens\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "It needs a display: a desktop session, a private X server (xvfb-run kvm4410sfp, from\n"
    "package xvfb) or QT_QPA_PLATFORM=offscreen. See kvm4410sfp(1).\n";

InformationRequest FindInformationRequest(const std::string& arguments)
{
    const std::vector<Word> words = SplitWords(arguments);
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index].text == "--help") {
            return InformationRequest::Help;
        }
        if (words[index].text == "--version") {
            return InformationRequest::Version;
        }
        if (ValueInNextWord(words[index])) {
            ++index;
        }
    }
    return InformationRequest::None;
}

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
