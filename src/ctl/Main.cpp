// kvm4410ctl: the card from a shell. See CtlCommandLine.h and Commands.h.

#include <cstdio>
#include <exception>
#include <string>

#include "core/Library.h"
#include "core/LibraryFiles.h"
#include "ctl/Commands.h"
#include "ctl/CtlCommandLine.h"
#include "ctl/ExitStatus.h"

int main(int argc, char** argv)
{
    CtlCommandLine commandLine;
    std::string error;
    if (!ReadCtlCommandLine(argc, argv, commandLine, error)) {
        std::fprintf(stderr, "kvm4410ctl: %s\n%s", error.c_str(), kCtlUsage);
        return kExitUsage;
    }
    if (commandLine.help) {
        std::fputs(kCtlUsage, stdout);
        return kExitDone;
    }
    AfxSetLibraryTable(kProgramLibraries);
    try {
        const int status = RunCommand(commandLine);
        // Output that did not reach its reader (a full disk, a closed pipe) is a failure too.
        if (std::fflush(stdout) != 0) {
            std::fputs("kvm4410ctl: the output could not be written\n", stderr);
            return kExitCardFailed;
        }
        return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kvm4410ctl: %s\n", failure.what());
    } catch (...) {
        std::fputs("kvm4410ctl: out of memory\n", stderr);
    }
    return kExitCardFailed;
}
