/*
 * Maps the two library names the program uses to candidate files, worked out afresh at each lookup
 * because the table holds functions, not lists.
 */
#include "core/LibraryFiles.h"

#include <cstdlib>
#include <utility>

#include "VisaLibraryFiles.h"
#include "core/Installation.h"

namespace {

constexpr const char* kDriverFile = "libkvm4410_32.so";

// The system's VISA, else the bundled one from beside the installed driver.
std::vector<std::string> ProgramVisaLibraryFiles()
{
    return VisaLibraryFiles(AfxInstalledLibraryFolder());
}

}  // namespace

std::vector<std::string> DriverLibraryFiles()
{
    const char* chosen = std::getenv("SFP_DRIVER_LIBRARY");
    // An empty value counts as unset; a set one is the sole candidate, with no fallback.
    if (chosen != nullptr && *chosen != '\0') {
        return {chosen};
    }
    std::vector<std::string> files;
    std::string installed = AfxInstalledLibrary(kDriverFile);
    if (!installed.empty()) {
        files.push_back(std::move(installed));
    }
    // Without a slash, the name makes dlopen use its search path.
    files.emplace_back(kDriverFile);
    return files;
}

const LibraryResource kProgramLibraries[2] = {
    {"VISA32.DLL", &ProgramVisaLibraryFiles},
    {"kvm4410_32.dll", &DriverLibraryFiles},
};
