#pragma once
// Runs kvm4410-sim from the build's program folder on a free loopback port, for one test.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/SimVisa.h"

namespace simvisa_test {

class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& extra = {})
    {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> arguments = {ProgramPath("kvm4410-sim"), "--listen", "127.0.0.1:0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.reserve(arguments.size() + 1);
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_output = fdopen(out[0], "r");
        char line[256] = "";
        if (!std::fgets(line, sizeof line, m_output)) throw std::runtime_error("kvm4410-sim printed nothing");
        m_firstLine = line;
        const std::size_t colon = m_firstLine.rfind(':');
        m_port = std::stoi(m_firstLine.substr(colon + 1));
    }
    ~Simulator()
    {
        if (m_pid > 0) Stop(SIGKILL);
        if (m_output) std::fclose(m_output);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    int Port() const { return m_port; }
    // The next line it prints (the VXI-11 line after the first), empty at its end.
    std::string NextLine()
    {
        char line[256] = "";
        return std::fgets(line, sizeof line, m_output) ? line : "";
    }
    const std::string& FirstLine() const { return m_firstLine; }
    std::string Socket() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

    // Sends the signal and waits; the exit status, and the rest of what it printed.
    int Stop(int signal, std::string* rest = nullptr)
    {
        kill(m_pid, signal);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        char line[256];
        while (std::fgets(line, sizeof line, m_output)) {
            if (rest) *rest += line;
        }
        return status;
    }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
    std::string m_firstLine;
    int m_port = 0;
};

}  // namespace simvisa_test
