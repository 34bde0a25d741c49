#pragma once
// Loads libsimvisa.so from the build's library folder the way the program does (dlopen by path,
// entry points by name) and writes rack descriptions for a test to use.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/TempFolder.h"
#include "support/VisaFunctions.h"

namespace simvisa_test {

using ::LibraryPath;
using ::ProgramPath;
using ::TempFolder;

// The names a shared library of the build exports, sorted; empty when nm cannot read it.
inline std::vector<std::string> ExportedNames(const std::string& file)
{
    const std::string command = "nm -D --defined-only " + LibraryPath(file);
    std::vector<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) names.push_back(name);
    }
    if (pclose(pipe) != 0) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

// SIMVISA_CONFIG names a fresh description for as long as the object lives; the library reads
// it at the next viOpenDefaultRM that finds no manager open.
class Rack {
public:
    explicit Rack(const std::string& yaml, const std::string& name = "rack.yaml")
    {
        setenv("SIMVISA_CONFIG", m_folder.Write(name, yaml).c_str(), 1);
    }
    ~Rack() { unsetenv("SIMVISA_CONFIG"); }
    const TempFolder& Folder() const { return m_folder; }

private:
    TempFolder m_folder;
};

// A resource-manager session, closed (with everything opened through it) at the end.
class Manager {
public:
    Manager() { m_status = Visa::Get().openDefaultRM(&m_rm); }
    ~Manager()
    {
        if (m_rm != VI_NULL) Visa::Get().close(m_rm);
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ViSession Get() const { return m_rm; }
    ViStatus Status() const { return m_status; }

private:
    ViSession m_rm = VI_NULL;
    ViStatus m_status = VI_SUCCESS;
};

inline ViStatus Write(ViSession vi, const std::string& text)
{
    ViUInt32 written = 0;
    return Visa::Get().write(vi, reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<ViUInt32>(text.size()), &written);
}

// Reads one answer; `status` gets the read's status.
inline std::string Read(ViSession vi, ViStatus* status = nullptr, ViUInt32 count = 256)
{
    std::string buffer(count, '\0');
    ViUInt32 read = 0;
    const ViStatus result =
        Visa::Get().read(vi, reinterpret_cast<unsigned char*>(buffer.data()), count, &read);
    if (status) *status = result;
    buffer.resize(read);
    return buffer;
}

// The status of a read whose answer does not matter: a time-out, a lost connection.
inline ViStatus ReadStatus(ViSession vi, ViUInt32 count = 256)
{
    ViStatus status = VI_SUCCESS;
    Read(vi, &status, count);
    return status;
}

inline std::string Query(ViSession vi, const std::string& query)
{
    EXPECT_EQ(Write(vi, query + "\n"), VI_SUCCESS) << query;
    ViStatus status = VI_SUCCESS;
    std::string answer = Read(vi, &status);
    EXPECT_EQ(status, VI_SUCCESS) << query;
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

}  // namespace simvisa_test
