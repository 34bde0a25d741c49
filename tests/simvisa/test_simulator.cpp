// kvm4410-sim as a network client meets it: raw TCP, hostile input, clients that vanish, signals.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/Simulator.h"

namespace {

using simvisa_test::Simulator;

class Client {
public:
    explicit Client(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect: " << std::strerror(errno);
        }
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Close()
    {
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
    }
    // Says that nothing more will be sent; the answers may still come.
    void EndSending() { shutdown(m_socket, SHUT_WR); }
    void Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            sent += static_cast<std::size_t>(n);
        }
    }
    // One answer line, without its terminator; empty after 5 s without one.
    std::string Line()
    {
        while (m_buffer.find('\n') == std::string::npos) {
            pollfd entry{m_socket, POLLIN, 0};
            if (poll(&entry, 1, 5000) <= 0) return "";
            char chunk[512];
            const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n <= 0) return "";
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t end = m_buffer.find('\n');
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
    }
    std::string Ask(const std::string& query)
    {
        Send(query + "\n");
        return Line();
    }

private:
    int m_socket = -1;
    std::string m_buffer;
};

TEST(Simulator, ServesTheCardAndStopsCleanlyOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        Simulator simulator;
        EXPECT_EQ(simulator.FirstLine(),
                  "kvm4410-sim listening on 127.0.0.1:" + std::to_string(simulator.Port()) + "\n");
        {
            Client client(simulator.Port());
            EXPECT_EQ(client.Ask("*IDN?"), "KV,M4410,0,1.0");
            client.Send("ROUT:CLOS (@12,21)\r\n");
            EXPECT_EQ(client.Ask("ROUT:CLOS? (@12,21,22)"), "1,1,0");
        }
        // State lives as long as the server does, whichever client asks.
        Client later(simulator.Port());
        EXPECT_EQ(later.Ask("ROUT:CLOS? (@12)"), "1");
        std::string rest;
        const int status = simulator.Stop(signal, &rest);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(rest, "kvm4410-sim stopped\n");
    }
}

TEST(Simulator, RefusesOverlongLinesAndHostileBytes)
{
    Simulator simulator;
    Client client(simulator.Port());
    // Far more than any buffer the server keeps, with no line end until the very last byte.
    client.Send(std::string(1 << 20, 'A') + "\n");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-100,\"Command error\"");
    client.Send(std::string("\x00\xff\x1b[2J\x7f", 8) + "\n");
    client.Send("ROUT:CLOS (@77)\n");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client.Ask("*OPC?"), "1");
}

TEST(Simulator, DeviceClearDropsTheHalfMessageAndTheAnswersOwed)
{
    Simulator simulator;
    Client client(simulator.Port());
    // Answers owed, half a command, the clear, then a query: whatever comes before the clear's
    // acknowledgement is stale; after it, only the query's own answer.
    client.Send("*IDN?\n*OPC?\nROUT:CLOS (@1\x18ROUT:CLOS? (@12)\n");
    std::string line = client.Line();
    for (int stale = 0; stale < 2 && line != "\x18"; ++stale) {
        EXPECT_TRUE(line == "KV,M4410,0,1.0" || line == "1") << line;
        line = client.Line();
    }
    EXPECT_EQ(line, "\x18");
    EXPECT_EQ(client.Line(), "0");
    // The card itself is as it was: no error from the dropped half, relays and errors kept.
    client.Send("ROUT:CLOS (@21);ROUT:CLOS (@99)\n\x18");
    EXPECT_EQ(client.Line(), "\x18");
    EXPECT_EQ(client.Ask("ROUT:CLOS? (@21)"), "1");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST(Simulator, ClientsThatVanishLeaveItRunning)
{
    Simulator simulator;
    {
        Client gone(simulator.Port());
        gone.Send("ROUT:CLOS (@1");  // half a command, then nothing
    }
    {
        Client greedy(simulator.Port());
        // Asks much and never reads, then goes.
        std::string burst;
        for (int i = 0; i < 10000; ++i) burst += "*IDN?\n";
        greedy.Send(burst);
    }
    Client client(simulator.Port());
    EXPECT_EQ(client.Ask("ROUT:CLOS? (@12)"), "0");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST(Simulator, AnswersAClientThatHasSaidItsLast)
{
    Simulator simulator;
    Client client(simulator.Port());
    client.Send("ROUT:CLOS (@21)\n*IDN?\nROUT:CLOS? (@20,21)\n");
    client.EndSending();
    EXPECT_EQ(client.Line(), "KV,M4410,0,1.0");
    EXPECT_EQ(client.Line(), "0,1");
    EXPECT_EQ(client.Line(), "") << "the server should hang up after the last answer";
}

TEST(Simulator, StateFileKeepsRelaysAcrossRuns)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    {
        Simulator first({"--state", state});
        Client client(first.Port());
        client.Send("ROUT:CLOS (@33)\n");
        EXPECT_EQ(client.Ask("*OPC?"), "1");
        first.Stop(SIGTERM);
    }
    Simulator second({"--state", state});
    Client client(second.Port());
    EXPECT_EQ(client.Ask("ROUT:CLOS? (@32,33)"), "0,1");
}

TEST(Simulator, BadArgumentsAreRefused)
{
    const std::string program = simvisa_test::ProgramPath("kvm4410-sim");
    for (const char* arguments : {"--listen", "--listen nocolon", "--bogus", "--listen 127.0.0.1:notaport"}) {
        const std::string command = program + " " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << arguments;
    }
}

}  // namespace
