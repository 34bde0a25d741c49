#pragma once
// Where the build puts its shared libraries and programs, as CTest tells each test
// (SFP_TEST_LIB_DIR, SFP_TEST_BIN_DIR).

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace build_paths_detail {

inline std::string InFolder(const char* variable, const std::string& file)
{
    const char* folder = std::getenv(variable);
    if (folder == nullptr) {
        throw std::runtime_error(std::string(variable) + " is not set");
    }
    return std::string(folder) + "/" + file;
}

}  // namespace build_paths_detail

// A shared library of the build, by its file name.
inline std::string LibraryPath(const std::string& file)
{
    return build_paths_detail::InFolder("SFP_TEST_LIB_DIR", file);
}

// A program of the build, or a file the build puts beside the programs.
inline std::string ProgramPath(const std::string& file)
{
    return build_paths_detail::InFolder("SFP_TEST_BIN_DIR", file);
}
