/*
 * Lists candidate files for each library name, in the order in which the loader tries them.
 */
#include "core/LibraryFiles.h"

#include <cstdlib>
#include <utility>

#include "VisaLibraryFiles.h"
#include "core/Installation.h"

namespace {

constexpr const char* kDriverFile = "libkvm4410_32.so";

}  // namespace

std::vector<std::string> DriverLibraryFiles()
{
    const char* chosen = std::getenv("SFP_DRIVER_LIBRARY");
    // A set, non-empty variable is the sole candidate: if that file does not load, no other is
    // tried. An empty one counts as unset.
    if (chosen != nullptr && *chosen != '\0') {
        return {chosen};
    }
    std::vector<std::string> files;
    std::string installed = AfxInstalledLibrary(kDriverFile);
    if (!installed.empty()) {
        files.push_back(std::move(installed));
    }
    files.emplace_back(kDriverFile);
    return files;
}

const LibraryResource kProgramLibraries[2] = {
    {"VISA32.DLL", &VisaLibraryFiles},
    {"kvm4410_32.dll", &DriverLibraryFiles},
};
