#pragma once
// kvm4410ctl's command line: options in any place, a command and its arguments.
//
//   kvm4410ctl [-a RESOURCE] [-n] [-l FILE] [-r] [--json] [-v] COMMAND [ARGUMENT...]
//   kvm4410ctl [--gpib PAD] [--wait MS] [--save] [--json] [-v] discover [HOST...]
//
// The options mean what the panel's mean (-a, -n, -l, -r); --json and -v are kvm4410ctl's own,
// --gpib, --wait and --save discover's.

#include <optional>
#include <string>
#include <vector>

#include "core/ConnectionOptions.h"
#include "core/LabelsFile.h"

struct CtlCommandLine {
    ConnectionOptions connection;
    std::string labelsFileName = kDefaultLabelsFileName;  // as typed
    bool json = false;
    bool verbose = false;
    bool help = false;
    std::optional<int> gpibPrimary;  // discover: only this primary address
    int broadcastWaitMs = 1000;      // discover: how long a search waits for hosts to answer
    bool save = false;               // discover: add the cards found to the rack description
    std::string command;             // one of kCtlCommands; empty with help
    std::vector<std::string> arguments;
};

// The commands, in the order the usage text lists them.
inline constexpr const char* kCtlCommands[] = {"list",  "show",     "close",  "open",
                                               "reset", "selftest", "errors", "discover"};

// The usage text, one option or command a line.
extern const char* const kCtlUsage;

// Reads `argv`. A command line that is not one of the forms above gives false with the reason in
// `error`, a sentence without the program's name.
bool ReadCtlCommandLine(int argc, char** argv, CtlCommandLine& commandLine, std::string& error);
