/*
 * Turns kvm4410ctl's argv into a CtlCommandLine, or into one sentence that says what is wrong with
 * it. ReadCtlCommandLine first lets getopt_long take the options, then reads what is left as the
 * command and its arguments, and last checks that the two fit together. Number and IsHost vet
 * typed values on the way. Channels are handed on as typed, while the hosts of discover are
 * checked here. When the result is false, the struct may already be partly filled.
 */
#include "ctl/CtlCommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string_view>

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file. The numbers in the text are copies: 1000 repeats
// the default of broadcastWaitMs, and 0 to 30 the range that --gpib is checked against.
const char* const kCtlUsage =
    "usage: kvm4410ctl [OPTION...] COMMAND [CHANNEL...]\n"
    "commands:\n"
    "  list                  the cards found (with -n: every INSTR resource)\n"
    "  show                  the matrix: labels, closed relays, groups\n"
    "  close CHANNEL...      close relays: 12 (row 1, column 2) or by labels, \"Row 1:Col 2\"\n"
    "  open CHANNEL...       open relays, the same way\n"
    "  reset                 open every relay\n"
    "  selftest              run the card's self test\n"
    "  errors                empty the card's error queue, one entry a line\n"
    "  discover [HOST...]    the VXI-11 instruments of these hosts, or of those that answer a\n"
    "                        broadcast, and the card behind each GPIB gateway among them\n"
    "options:\n"
    "  -a RESOURCE           the card at this VISA resource, without a search\n"
    "  -n                    take every INSTR resource found, not only the card's identities\n"
    "  -l FILE               the labels file (default kvm4410.lbl)\n"
    "  -r                    reset the card when its session opens\n"
    "  --json                list, show, selftest and errors in JSON\n"
    "  -v                    say what a change did, and which VISA and rack description are used\n"
    "  --gpib PAD            discover: the card behind this primary address only (0 to 30)\n"
    "  --wait MS             discover: wait this long for hosts to answer the broadcast (1000)\n"
    "  --save                discover: add the cards found to the rack description\n"
    "  -h, --help            this text\n";

namespace {

bool TakesChannels(std::string_view command)
{
    return command == "close" || command == "open";
}

// A whole number from `min` to `max`, as typed.
std::optional<int> Number(std::string_view text, int min, int max)
{
    // Only digits pass, so "-1", "+5" and "1e3" are refused. At most six of them keep the value at
    // 999999 or below, which std::stoi can't overflow on. Leading zeros are accepted: "007" is 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text));
    return value >= min && value <= max ? std::optional<int>(value) : std::nullopt;
}

// A host name or a numeric address, IPv6 in brackets: nothing that could change what a VISA
// resource name or the rack description it goes into says.
bool IsHost(std::string_view host)
{
    // "::" separates the parts of a VISA resource name, so a host that holds it would shift the
    // parts behind it. An IPv6 address must therefore be written out in full, without the "::"
    // short form.
    return !host.empty() && host.size() <= 253 &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:[]") ==
               std::string_view::npos &&
           host.find("::") == std::string_view::npos;
}

}  // namespace

bool ReadCtlCommandLine(int argc, char** argv, CtlCommandLine& commandLine, std::string& error)
{
    // The last field is what getopt_long returns for the option. Its letters j, g, w and s are
    // absent from the short option string, so -j on its own is still an unknown option.
    static const option kLongOptions[] = {
        {"json", no_argument, nullptr, 'j'},       {"help", no_argument, nullptr, 'h'},
        {"gpib", required_argument, nullptr, 'g'}, {"wait", required_argument, nullptr, 'w'},
        {"save", no_argument, nullptr, 's'},       {nullptr, 0, nullptr, 0},
    };
    // A fresh scan, also when a test reads several command lines in one process; no message of
    // getopt's own, the caller says what is wrong.
    optind = 0;
    opterr = 0;
    // Remembers that an option of discover was typed, whatever its value: "--wait 1000" equals the
    // default and could not be told from no option afterwards.
    bool discoverOption = false;
    // GNU getopt moves the options ahead of the other words in argv, so "close 12 -v" works and
    // optind ends at the command. The leading ':' in the option string makes a missing value come
    // back as ':' instead of '?', so the two get different messages.
    for (int option = 0; (option = getopt_long(argc, argv, ":a:l:nrvh", kLongOptions, nullptr)) != -1;) {
        switch (option) {
            case 'a':
                commandLine.connection.resourceNamed = true;
                commandLine.connection.resource = optarg;
                break;
            case 'l':
                commandLine.labelsFileName = optarg;
                break;
            case 'n':
                commandLine.connection.askAlways = true;
                break;
            case 'r':
                commandLine.connection.reset = true;
                break;
            case 'v':
                commandLine.verbose = true;
                break;
            case 'j':
                commandLine.json = true;
                break;
            case 'h':
                commandLine.help = true;
                break;
            case 'g':
                discoverOption = true;
                // Without the option gpibPrimary stays empty, which makes discover try each
                // primary address; 0 is an address like the others, hence the optional.
                commandLine.gpibPrimary = Number(optarg, 0, 30);
                if (!commandLine.gpibPrimary) {
                    error =
                        std::string("--gpib wants a primary address from 0 to 30, not \"") + optarg + "\"";
                    return false;
                }
                break;
            case 'w': {
                discoverOption = true;
                const std::optional<int> wait = Number(optarg, 1, 60000);
                if (!wait) {
                    error = std::string("--wait wants milliseconds from 1 to 60000, not \"") + optarg + "\"";
                    return false;
                }
                commandLine.broadcastWaitMs = *wait;
                break;
            }
            case 's':
                discoverOption = true;
                commandLine.save = true;
                break;
            case ':':
                // For a long option optopt holds the letter from kLongOptions, which the user
                // never typed, so the full name is put back here.
                error = optopt == 'g' ? std::string("option --gpib needs a value")
                        : optopt == 'w'
                            ? std::string("option --wait needs a value")
                            : std::string("option -") + static_cast<char>(optopt) + " needs a value";
                return false;
            default:
                // optopt is 0 for a long option that getopt doesn't know. optind has already moved
                // past that word, so it is at optind - 1.
                error = optopt != 0 ? std::string("unknown option -") + static_cast<char>(optopt)
                                    : std::string("unknown option ") + argv[optind - 1];
                return false;
        }
    }
    // Help needs no command, so it returns before the checks below. The options have been read to
    // the end by then, and a bad one still wins: "-h --gpib 31" is an error.
    if (commandLine.help) {
        return true;
    }
    if (optind >= argc) {
        error = "no command given";
        return false;
    }
    commandLine.command = argv[optind];
    commandLine.arguments.assign(argv + optind + 1, argv + argc);
    // The string_view makes std::find compare characters; two const char* would be compared as
    // pointers.
    if (std::find(std::begin(kCtlCommands), std::end(kCtlCommands), std::string_view(commandLine.command)) ==
        std::end(kCtlCommands)) {
        error = "unknown command \"" + commandLine.command + "\"";
        return false;
    }
    if (TakesChannels(commandLine.command) && commandLine.arguments.empty()) {
        error = commandLine.command + " needs at least one channel";
        return false;
    }
    if (discoverOption && commandLine.command != "discover") {
        error = "--gpib, --wait and --save are options of discover, not of " + commandLine.command;
        return false;
    }
    if (commandLine.command == "discover") {
        // No host at all is valid and means a search.
        for (const std::string& host : commandLine.arguments) {
            if (!IsHost(host)) {
                error = "\"" + host + "\" is no host name or address";
                return false;
            }
        }
        return true;
    }
    if (!TakesChannels(commandLine.command) && !commandLine.arguments.empty()) {
        error = commandLine.command + " takes no argument, not \"" + commandLine.arguments.front() + "\"";
        return false;
    }
    return true;
}
