#pragma once
// simvisa's trace (the file that SIMVISA_TRACE names) read back: the calls of one function, and
// the resource managers, sessions and find lists that are open at the trace's end.

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

class VisaTrace {
public:
    explicit VisaTrace(std::string path) : m_path(std::move(path)) {}

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(m_path);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The lines of the calls of `function`, in order.
    std::vector<std::string> Calls(const std::string& function) const
    {
        std::vector<std::string> calls;
        for (const std::string& line : Lines()) {
            if (line.starts_with(function + "(")) {
                calls.push_back(line);
            }
        }
        return calls;
    }

    // The handles ("0x0000000A") opened and not closed. Closing a resource manager closes what
    // was opened through it.
    std::set<std::string> OpenObjects() const
    {
        static const std::regex openRm(R"(^viOpenDefaultRM\((0x[0-9A-F]{8})\) = (\S+)$)");
        static const std::regex open(R"(^viOpen\((0x[0-9A-F]{8}), .*, (0x[0-9A-F]{8})\) = (\S+)$)");
        static const std::regex find(
            R"(^viFindRsrc\((0x[0-9A-F]{8}), "[^"]*", (0x[0-9A-F]{8}), .* = (\S+)$)");
        static const std::regex close(R"(^viClose\((0x[0-9A-F]{8})\) = (\S+)$)");
        std::map<std::string, std::string> manager;  // open object -> its manager ("" for a manager)
        for (const std::string& line : Lines()) {
            std::smatch m;
            if (std::regex_match(line, m, openRm) && Succeeded(m[2])) {
                manager[m[1]] = "";
            } else if ((std::regex_match(line, m, open) || std::regex_match(line, m, find)) &&
                       Succeeded(m[3])) {
                manager[m[2]] = m[1];
            } else if (std::regex_match(line, m, close) && Succeeded(m[2])) {
                const std::string closed = m[1];
                std::erase_if(manager, [&](const auto& entry) {
                    return entry.first == closed || entry.second == closed;
                });
            }
        }
        std::set<std::string> handles;
        for (const auto& entry : manager) {
            handles.insert(entry.first);
        }
        return handles;
    }

    static std::string Handle(unsigned value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

private:
    // Statuses are traced by name, or in hexadecimal when they have none.
    static bool Succeeded(const std::string& status)
    {
        if (status.starts_with("0x")) {
            return std::stoul(status, nullptr, 16) < 0x80000000u;
        }
        return !status.starts_with("VI_ERROR");
    }

    std::string m_path;
};
