#include "ctl/CtlCommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <string_view>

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
    "options:\n"
    "  -a RESOURCE           the card at this VISA resource, without a search\n"
    "  -n                    take every INSTR resource found, not only the card's identities\n"
    "  -l FILE               the labels file (default kvm4410.lbl)\n"
    "  -r                    reset the card when its session opens\n"
    "  --json                list, show, selftest and errors in JSON\n"
    "  -v                    say what a change did, and which VISA and rack description are used\n"
    "  -h, --help            this text\n";

namespace {

bool TakesChannels(std::string_view command)
{
    return command == "close" || command == "open";
}

}  // namespace

bool ReadCtlCommandLine(int argc, char** argv, CtlCommandLine& commandLine, std::string& error)
{
    static const option kLongOptions[] = {
        {"json", no_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // A fresh scan, also when a test reads several command lines in one process; no message of
    // getopt's own, the caller says what is wrong.
    optind = 0;
    opterr = 0;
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
            case ':':
                error = std::string("option -") + static_cast<char>(optopt) + " needs a value";
                return false;
            default:
                error = optopt != 0 ? std::string("unknown option -") + static_cast<char>(optopt)
                                    : std::string("unknown option ") + argv[optind - 1];
                return false;
        }
    }
    if (commandLine.help) {
        return true;
    }
    if (optind >= argc) {
        error = "no command given";
        return false;
    }
    commandLine.command = argv[optind];
    commandLine.arguments.assign(argv + optind + 1, argv + argc);
    if (std::find(std::begin(kCtlCommands), std::end(kCtlCommands), std::string_view(commandLine.command)) ==
        std::end(kCtlCommands)) {
        error = "unknown command \"" + commandLine.command + "\"";
        return false;
    }
    if (TakesChannels(commandLine.command) && commandLine.arguments.empty()) {
        error = commandLine.command + " needs at least one channel";
        return false;
    }
    if (!TakesChannels(commandLine.command) && !commandLine.arguments.empty()) {
        error = commandLine.command + " takes no argument, not \"" + commandLine.arguments.front() + "\"";
        return false;
    }
    return true;
}
