// kvm4410-sim as a network client meets it: raw TCP, hostile input, clients that vanish, signals.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/Simulator.h"
#include "support/TcpClient.h"

namespace {

using simvisa_test::Simulator;
using simvisa_test::TcpClient;

TEST(Simulator, ServesTheCardAndStopsCleanlyOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        Simulator simulator;
        EXPECT_EQ(simulator.FirstLine(),
                  "kvm4410-sim listening on 127.0.0.1:" + std::to_string(simulator.Port()) + "\n");
        {
            TcpClient client(simulator.Port());
            EXPECT_EQ(client.Ask("*IDN?"), "KV,M4410,0,1.0");
            client.Send("ROUT:CLOS (@12,21)\r\n");
            EXPECT_EQ(client.Ask("ROUT:CLOS? (@12,21,22)"), "1,1,0");
        }
        // State lives as long as the server does, whichever client asks.
        TcpClient later(simulator.Port());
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
    TcpClient client(simulator.Port());
    // Far more than any buffer the server keeps, with no line end until the very last byte.
    client.Send(std::string(1 << 20, 'A') + "\n");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-100,\"Command error\"");
    client.Send(std::string("\x00\xff\x1b[2J\x7f", 7) + "\n");
    client.Send("ROUT:CLOS (@77)\n");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "-222,\"Data out of range\"");
    EXPECT_EQ(client.Ask("*OPC?"), "1");
}

TEST(Simulator, DeviceClearDropsTheHalfMessageAndTheAnswersOwed)
{
    Simulator simulator;
    TcpClient client(simulator.Port());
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
        TcpClient gone(simulator.Port());
        gone.Send("ROUT:CLOS (@1");  // half a command, then nothing
    }
    {
        TcpClient greedy(simulator.Port());
        // Asks much and never reads, then goes.
        std::string burst;
        for (int i = 0; i < 10000; ++i) burst += "*IDN?\n";
        greedy.Send(burst);
    }
    TcpClient client(simulator.Port());
    EXPECT_EQ(client.Ask("ROUT:CLOS? (@12)"), "0");
    EXPECT_EQ(client.Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST(Simulator, AnswersAClientThatHasSaidItsLast)
{
    Simulator simulator;
    TcpClient client(simulator.Port());
    client.Send("ROUT:CLOS (@21)\n*IDN?\nROUT:CLOS? (@20,21)\n");
    client.EndSending();
    EXPECT_EQ(client.Line(), "KV,M4410,0,1.0");
    EXPECT_EQ(client.Line(), "0,1");
    EXPECT_EQ(client.Line(), "") << "the server should hang up after the last answer";
}

// Atomic saves and durable ones alike.
TEST(Simulator, StateFileKeepsRelaysAcrossRuns)
{
    for (const bool durable : {false, true}) {
        simvisa_test::TempFolder folder;
        const std::string state = folder.Path("relays.state");
        std::vector<std::string> options = {"--state", state};
        if (durable) options.emplace_back("--durable");
        {
            Simulator first(options);
            TcpClient client(first.Port());
            client.Send("ROUT:CLOS (@33)\n");
            EXPECT_EQ(client.Ask("*OPC?"), "1");
            first.Stop(SIGTERM);
        }
        Simulator second({"--state", state});
        TcpClient client(second.Port());
        EXPECT_EQ(client.Ask("ROUT:CLOS? (@32,33)"), "0,1") << (durable ? "durable" : "atomic");
    }
}

// A client over the limit is told why and hung up; a place given back takes a new client.
TEST(Simulator, TurnsAwayAClientOverTheLimit)
{
    Simulator simulator;
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (std::size_t i = 0; i < 32; ++i) {
        clients.push_back(std::make_unique<TcpClient>(simulator.Port()));
        ASSERT_EQ(clients.back()->Ask("*OPC?"), "1") << "client " << i;
    }
    TcpClient over(simulator.Port());
    EXPECT_EQ(over.Line(), "kvm4410-sim: refused, already serving 32 clients");
    EXPECT_TRUE(over.HungUp());
    clients.front()->Close();
    // The server notices the hang-up when it next looks; a new client may be early for it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string answer;
    while (answer != "KV,M4410,0,1.0" && std::chrono::steady_clock::now() < until) {
        TcpClient later(simulator.Port());
        answer = later.Ask("*IDN?");
    }
    EXPECT_EQ(answer, "KV,M4410,0,1.0");
}

// The idle time-out drops a client that has sent no complete message since it connected, and one
// that leaves a message incomplete that long; one that has spoken keeps its place however quiet.
TEST(Simulator, TheIdleLimitDropsOnlyTheSilentAndTheIncomplete)
{
    Simulator simulator({"--idle", "0.5"});
    TcpClient silent(simulator.Port());
    TcpClient spoken(simulator.Port());
    TcpClient incomplete(simulator.Port());
    ASSERT_EQ(spoken.Ask("*OPC?"), "1");
    ASSERT_EQ(incomplete.Ask("*OPC?"), "1");
    incomplete.Send("ROUT:CLOS (@1");
    EXPECT_TRUE(silent.HungUp());
    EXPECT_TRUE(incomplete.HungUp());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(spoken.Ask("*IDN?"), "KV,M4410,0,1.0");
    EXPECT_EQ(spoken.Ask("ROUT:CLOS? (@11)"), "0") << "the incomplete message ran";
}

// Only complete messages count as activity: a client that keeps sending bytes that end no message
// is dropped as a silent one is, so such clients cannot hold every place.
TEST(Simulator, BytesThatEndNoMessageDoNotKeepAClient)
{
    Simulator simulator({"--idle", "0.5"});
    TcpClient trickling(simulator.Port());
    TcpClient talking(simulator.Port());
    std::thread talk([&] {
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(talking.Ask("*OPC?"), "1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(trickling.HungUpWhileTrickling(20, std::chrono::milliseconds(100)));
    talk.join();
}

// A connection its client has closed takes no place, even before the server has read its end:
// with 31 clients open, connect-and-close probes never turn the 32nd away.
TEST(Simulator, ClosedConnectionsTakeNoPlace)
{
    Simulator simulator;
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (std::size_t i = 0; i < 31; ++i) {
        clients.push_back(std::make_unique<TcpClient>(simulator.Port()));
        ASSERT_EQ(clients.back()->Ask("*OPC?"), "1") << "client " << i;
    }
    for (int probe = 0; probe < 50; ++probe) {
        TcpClient(simulator.Port()).Close();
        TcpClient last(simulator.Port());
        ASSERT_EQ(last.Ask("*IDN?"), "KV,M4410,0,1.0") << "after probe " << probe;
    }
}

// A time-out under a millisecond is still a time-out: it must not round to 0, which keeps clients for ever.
TEST(Simulator, AnIdleTimeOutUnderAMillisecondStillDrops)
{
    Simulator simulator({"--idle", "0.0004"});
    TcpClient quiet(simulator.Port());
    EXPECT_TRUE(quiet.HungUp());
}

// Two simulators on one state file, each toggling relays of its own as fast as its client asks,
// while this process keeps reading the file: at the end the file holds every change that either
// reported done, both read the same relays, and no read ever found the file missing or partial.
TEST(Simulator, TwoOnOneStateFileKeepEachOthersChanges)
{
    simvisa_test::TempFolder folder;
    const std::string state = folder.Path("relays.state");
    Simulator first({"--state", state});
    Simulator second({"--state", state});
    struct Toggler {
        int port;
        int firstRow;  // it toggles rows firstRow and firstRow + 1
        int changes = 0;
        int refused = 0;
        std::array<int, 16> expected{};
    };
    Toggler togglers[] = {{first.Port(), 0}, {second.Port(), 2}};
    std::atomic<bool> stop{false};
    std::atomic<int> closesReported{0};  // the first makes the file: an open of an open card writes nothing
    const auto toggle = [&stop, &closesReported](Toggler& toggler) {
        TcpClient client(toggler.port);
        std::mt19937 random(static_cast<unsigned>(toggler.port));
        while (!stop) {
            const int row = toggler.firstRow + static_cast<int>(random() % 2);
            const int column = static_cast<int>(random() % 4);
            const bool close = random() % 2 == 0;
            // One write for both, so that no delayed acknowledgement holds the query back.
            client.Send(std::string(close ? "ROUT:CLOS" : "ROUT:OPEN") + " (@" +
                        std::to_string(row * 10 + column) + ")\nSYST:ERR?\n");
            ++toggler.changes;
            if (client.Line() == "0,\"No error\"") {
                toggler.expected[row * 4 + column] = close;
                if (close) ++closesReported;
            } else {
                ++toggler.refused;
            }
        }
    };
    std::thread one(toggle, std::ref(togglers[0]));
    std::thread other(toggle, std::ref(togglers[1]));
    int reads = 0;
    int failedReads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        // Missing only until the first change is saved.
        const bool saved = closesReported > 0;
        std::ifstream in(state);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++reads;
        const bool whole = text.size() == 20 && text.find_first_not_of("01\n") == std::string::npos;
        if (in.is_open() ? !whole : saved) ++failedReads;
    }
    stop = true;
    one.join();
    other.join();
    std::string expected;
    for (int channel = 0; channel < 16; ++channel) {
        const Toggler& owner = togglers[channel < 8 ? 0 : 1];
        expected += std::string(expected.empty() ? "" : ",") + (owner.expected[channel] ? "1" : "0");
    }
    TcpClient firstClient(first.Port());
    TcpClient secondClient(second.Port());
    const std::string firstSees = firstClient.Ask("ROUT:CLOS? (@00:33)");
    const std::string secondSees = secondClient.Ask("ROUT:CLOS? (@00:33)");
    int lost = 0;
    for (std::size_t i = 0; i < expected.size(); i += 2)
        lost += firstSees.size() > i && firstSees[i] != expected[i];
    std::printf(
        "changes %d and %d, refused %d and %d, channels not as reported %d of 16, failed reads %d of %d\n",
        togglers[0].changes, togglers[1].changes, togglers[0].refused, togglers[1].refused, lost, failedReads,
        reads);
    EXPECT_GT(togglers[0].changes, 10);
    EXPECT_GT(togglers[1].changes, 10);
    EXPECT_EQ(togglers[0].refused + togglers[1].refused, 0);
    EXPECT_EQ(firstSees, expected);
    EXPECT_EQ(secondSees, expected);
    EXPECT_EQ(failedReads, 0);
}

TEST(Simulator, BadArgumentsAreRefused)
{
    const std::string program = simvisa_test::ProgramPath("kvm4410-sim");
    for (const char* arguments :
         {"--listen", "--listen nocolon", "--bogus", "--listen 127.0.0.1:notaport",
          "--listen 127.0.0.1:65536", "--listen 127.0.0.1:70000", "--listen 127.0.0.1:-1",
          "--listen 127.0.0.1:+80", "--listen 127.0.0.1:4294972321", "--listen 127.0.0.1:http", "--idle",
          "--idle -1", "--idle 1e9", "--idle nan", "--idle 5s", "--durable"}) {
        const std::string command = program + " " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << arguments;
    }
}

}  // namespace
