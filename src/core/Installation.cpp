/*
 * Finds the installed folders relative to the running executable, so the result doesn't depend on
 * the working directory. An unreadable program link travels through each function as an empty
 * path.
 */
#include "core/Installation.h"

#include <filesystem>
#include <system_error>

namespace {

// The folder of the running program, from the kernel's own link to it; empty when unreadable.
std::filesystem::path ProgramDirectory()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path Beside(const char* relativeFolder)
{
    const std::filesystem::path directory = ProgramDirectory();
    // Normalising is textual: /opt/x/bin with ../lib gives /opt/x/lib, whether or not that folder
    // exists.
    return directory.empty() ? directory : (directory / relativeFolder).lexically_normal();
}

}  // namespace

std::string AfxInstalledDataDirectory()
{
    return Beside(SFP_DATA_DIR_FROM_PROGRAM).string();
}

std::string AfxInstalledLibraryFolder()
{
    return Beside(SFP_LIBRARY_DIR_FROM_PROGRAM).string();
}

std::string AfxInstalledLibrary(const std::string& fileName)
{
    const std::filesystem::path folder = Beside(SFP_LIBRARY_DIR_FROM_PROGRAM);
    if (folder.empty()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path library = folder / fileName;
    // Links are followed; a missing file or a failed check gives an empty string, not an
    // exception.
    return std::filesystem::is_regular_file(library, error) ? library.string() : std::string();
}
