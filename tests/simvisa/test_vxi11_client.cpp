// simvisa's VXI-11 client against kvm4410-sim --vxi11, the port given in the description so that
// no portmapper is needed: the card behind a gateway (gpib0,9,14) and an instrument's inst0; and
// against servers that misbehave, made here record by record.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/LoopbackListener.h"
#include "support/RpcWire.h"
#include "support/SimVisa.h"
#include "support/Simulator.h"
#include "support/TcpClient.h"

namespace {

using simvisa_test::Manager;
using simvisa_test::Query;
using simvisa_test::Rack;
using simvisa_test::Read;
using simvisa_test::ReadStatus;
using simvisa_test::Write;

const simvisa_test::Visa& V()
{
    return simvisa_test::Visa::Get();
}

// kvm4410-sim serving VXI-11 on a free port, the raw socket beside it.
struct Vxi11Simulator {
    explicit Vxi11Simulator(int on = 0) : simulator({"--vxi11", "127.0.0.1:" + std::to_string(on)}) {}
    simvisa_test::Simulator simulator;
    int port = PortOf(simulator.NextLine());

    static int PortOf(const std::string& line)
    {
        // "kvm4410-sim serving VXI-11 on 127.0.0.1:PORT (abort channel on port N)"
        const std::size_t at = line.find("127.0.0.1:");
        return at == std::string::npos ? 0 : std::stoi(line.substr(at + 10));
    }
    // A rack with the card as a gateway shows it, under `name`, and the simulator's inst0.
    std::string Description(const std::string& host = "127.0.0.1") const
    {
        const std::string where = "{host: " + host + ", port: " + std::to_string(port);
        return "resources:\n  GPIB-VXI0::112::INSTR:\n    vxi11: " + where +
               ", device: 'gpib0,9,14'}\n    attributes: {VI_ATTR_INTF_TYPE: 3, VI_ATTR_VXI_LA: 112}\n"
               "  TCPIP0::" +
               host + "::inst0::INSTR:\n    vxi11: " + where + "}\n";
    }
};

ViSession Open(const Manager& rm, const std::string& name, ViStatus expected = VI_SUCCESS)
{
    ViSession vi = VI_NULL;
    EXPECT_EQ(V().open(rm.Get(), name.c_str(), VI_NULL, 2000, &vi), expected) << name;
    return vi;
}

ViUInt16 StatusByte(ViSession vi)
{
    ViUInt16 status = 0xFFFF;
    EXPECT_EQ(V().readSTB(vi, &status), VI_SUCCESS);
    return status;
}

bool ModuleLoaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libsimvisa_vxi11.so") != std::string::npos) return true;
    }
    return false;
}

// VXI-11 and the RPC libraries under it are loaded at the first VXI-11 open, not before: a
// program that only meets simulated or raw-socket instruments never pays for them. (First in
// this file, so that no other test has opened a link yet.)
TEST(Vxi11Client, TheModuleLoadsAtTheFirstVxi11Open)
{
    Rack rack(
        "resources:\n  VXI0::112::INSTR: {device: card}\n  VXI0::7::INSTR: {vxi11: {host: 127.0.0.1, port: "
        "1}}\n");
    Manager rm;
    const ViSession card = Open(rm, "VXI0::112::INSTR");
    EXPECT_EQ(Query(card, "*OPC?"), "1");
    EXPECT_FALSE(ModuleLoaded());
    Open(rm, "VXI0::7::INSTR", VI_ERROR_RSRC_NFOUND);
    EXPECT_TRUE(ModuleLoaded());
}

TEST(Vxi11Client, TheCardAnswersUnderEitherName)
{
    Vxi11Simulator sim;
    ASSERT_GT(sim.port, 0);
    Rack rack(sim.Description());
    Manager rm;
    const ViSession gateway = Open(rm, "GPIB-VXI0::112::INSTR");
    const ViSession direct = Open(rm, "TCPIP::127.0.0.1::INSTR");
    ViInt16 la = 0;
    EXPECT_EQ(V().getAttribute(gateway, VI_ATTR_VXI_LA, &la), VI_SUCCESS);
    EXPECT_EQ(la, 112);
    char device[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(V().getAttribute(direct, VI_ATTR_TCPIP_DEVICE_NAME, device), VI_SUCCESS);
    EXPECT_STREQ(device, "inst0");
    for (const ViSession vi : {gateway, direct}) {
        EXPECT_EQ(Query(vi, "*IDN?"), "KV,M4410,0,1.0");
        EXPECT_EQ(Write(vi, "*RST\n"), VI_SUCCESS);
    }
    EXPECT_EQ(Write(gateway, "ROUT:CLOS (@12,21)\n"), VI_SUCCESS);
    EXPECT_EQ(Query(direct, "ROUT:CLOS? (@12,13,21)"), "1,0,1") << "one card under both names";
    ViStatus status = VI_SUCCESS;
    // The count, then the termination character, then END end a read.
    ASSERT_EQ(Write(direct, "ROUT:CLOS? (@12,13,21)\n"), VI_SUCCESS);
    EXPECT_EQ(Read(direct, &status, 2), "1,");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    ASSERT_EQ(V().setAttribute(direct, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(direct, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Read(direct, &status), "0,");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(Read(direct, &status), "1\n");
    EXPECT_EQ(status, VI_SUCCESS);
    // Without END a write does not end the message: the card waits for its terminator.
    ASSERT_EQ(V().setAttribute(gateway, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(Write(gateway, "ROUT:OPEN (@1"), VI_SUCCESS);
    EXPECT_EQ(Write(gateway, "2)\n"), VI_SUCCESS);
    EXPECT_EQ(Query(direct, "ROUT:CLOS? (@12)"), "0");
}

// The device's own status byte, clear and trigger; a read with nothing to read ends at the
// session's time-out.
TEST(Vxi11Client, StatusByteClearTriggerAndTimeOut)
{
    Vxi11Simulator sim;
    Rack rack(sim.Description());
    Manager rm;
    const ViSession vi = Open(rm, "GPIB-VXI0::112::INSTR");
    EXPECT_EQ(Write(vi, "*CLS\n"), VI_SUCCESS);
    EXPECT_EQ(StatusByte(vi) & ~0x10, 0);
    ASSERT_EQ(Write(vi, "BAD\n"), VI_SUCCESS);
    ASSERT_EQ(Write(vi, "*ESE 32;*SRE 36\n"), VI_SUCCESS);
    EXPECT_EQ(StatusByte(vi) & 0x64, 0x64);
    ASSERT_EQ(Write(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(V().clear(vi), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    EXPECT_EQ(ReadStatus(vi), VI_ERROR_TMO) << "the clear dropped the answer";
    ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(V().assertTrigger(vi, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
    EXPECT_EQ(Query(vi, "SYST:ERR?"), "-113,\"Undefined header\"") << "the clear kept the error queue";
    EXPECT_EQ(Query(vi, "*OPC?"), "1") << "in step after the clear";
}

std::atomic<int> g_handled{0};

ViStatus VI_FUNC CountRequest(ViSession, ViEventType type, ViEvent, ViAddr)
{
    if (type == VI_EVENT_SERVICE_REQ) ++g_handled;
    return VI_SUCCESS;
}

// The device reports its service requests over the interrupt channel: to the queue of the session
// that enabled it, and to its handlers, once per request.
TEST(Vxi11Client, ServiceRequestsComeOverTheInterruptChannel)
{
    Vxi11Simulator sim;
    Rack rack(sim.Description());
    Manager rm;
    const ViSession queued = Open(rm, "GPIB-VXI0::112::INSTR");
    const ViSession handled = Open(rm, "TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(Write(queued, "*CLS;*ESE 32;*SRE 32\n"), VI_SUCCESS);
    ASSERT_EQ(V().enableEvent(queued, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_EQ(V().installHandler(handled, VI_EVENT_SERVICE_REQ, CountRequest, nullptr), VI_SUCCESS);
    ASSERT_EQ(V().enableEvent(handled, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    ViEventType type = 0;
    ViEvent event = VI_NULL;
    EXPECT_EQ(V().waitOnEvent(queued, VI_EVENT_SERVICE_REQ, 50, &type, &event), VI_ERROR_TMO) << "none yet";
    ASSERT_EQ(Write(queued, "BAD\n"), VI_SUCCESS);
    ASSERT_EQ(V().waitOnEvent(queued, VI_EVENT_SERVICE_REQ, 2000, &type, &event), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    EXPECT_EQ(V().close(event), VI_SUCCESS);
    for (int wait = 0; wait < 200 && g_handled == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_handled, 1);
    EXPECT_EQ(StatusByte(queued) & 0x40, 0x40);
    // The request stands until the status is cleared; a new one comes after that.
    ASSERT_EQ(Write(queued, "*CLS\n"), VI_SUCCESS);
    ASSERT_EQ(Write(handled, "BAD\n"), VI_SUCCESS);
    EXPECT_EQ(V().waitOnEvent(queued, VI_EVENT_SERVICE_REQ, 2000, &type, &event), VI_SUCCESS);
    EXPECT_EQ(V().close(event), VI_SUCCESS);
}

// The time-out of a call that the device must refuse for another link's lock.
constexpr ViUInt32 kRefusedWithin = 500;

// An exclusive lock is the device's: a session that reaches it by another host name (so that
// simvisa's own registry does not meet it) is kept out until it is released.
TEST(Vxi11Client, AnExclusiveLockIsTheDevicesLock)
{
    Vxi11Simulator sim;
    Rack rack(sim.Description() + "  VXI0::9::INSTR:\n    vxi11: {host: localhost, port: " +
              std::to_string(sim.port) + ", device: 'gpib0,9,14'}\n");
    Manager rm;
    const ViSession holder = Open(rm, "GPIB-VXI0::112::INSTR");
    const ViSession other = Open(rm, "VXI0::9::INSTR");
    ASSERT_EQ(V().lock(holder, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(V().lock(holder, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
    // The device refuses once it has waited its share of the time-out for the lock; the rest, the
    // most the client keeps for a reply (100 ms), is what the refusal has to come back in.
    ASSERT_EQ(V().setAttribute(other, VI_ATTR_TMO_VALUE, kRefusedWithin), VI_SUCCESS);
    EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(V().lock(other, VI_EXCLUSIVE_LOCK, kRefusedWithin, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Query(holder, "*OPC?"), "1");
    EXPECT_EQ(V().unlock(holder), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(Write(other, "*RST\n"), VI_ERROR_RSRC_LOCKED) << "still held once";
    EXPECT_EQ(V().unlock(holder), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(other, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    EXPECT_EQ(Write(other, "*RST\n"), VI_SUCCESS);
    // Closing a session releases its device lock with its link.
    ASSERT_EQ(V().lock(other, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(V().close(other), VI_SUCCESS);
    EXPECT_EQ(Query(holder, "*OPC?"), "1");
}

// inst0 and gpib0,9,14 are two names of the card, which has one lock, and to simvisa's registry
// two instruments: a lock that the registry grants and the device refuses is not held, and once
// the device's holder has gone another session takes it.
TEST(Vxi11Client, ALockTheDeviceRefusesIsNotHeld)
{
    Vxi11Simulator sim;
    Rack rack(sim.Description());
    Manager rm;
    const ViSession holder = Open(rm, "TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(V().lock(holder, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    const ViSession refused = Open(rm, "GPIB-VXI0::112::INSTR");
    ASSERT_EQ(V().setAttribute(refused, VI_ATTR_TMO_VALUE, kRefusedWithin), VI_SUCCESS);
    EXPECT_EQ(V().lock(refused, VI_EXCLUSIVE_LOCK, kRefusedWithin, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    ViAccessMode state = VI_EXCLUSIVE_LOCK;
    EXPECT_EQ(V().getAttribute(refused, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, VI_NO_LOCK);

    EXPECT_EQ(V().close(holder), VI_SUCCESS);
    const ViSession next = Open(rm, "GPIB-VXI0::112::INSTR");
    EXPECT_EQ(V().lock(next, VI_EXCLUSIVE_LOCK, kRefusedWithin, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(Query(next, "*OPC?"), "1");
    EXPECT_EQ(V().unlock(next), VI_SUCCESS);
    EXPECT_EQ(V().unlock(refused), VI_ERROR_SESN_NLOCKED);
}

// Two servers on one host, each with a gateway's gpib0,9,14, are two instruments: a lock on the one
// keeps no session of the other out, as other programs' simulators on other ports of this machine.
TEST(Vxi11Client, ALockHoldsOnItsOwnServersDeviceOnly)
{
    Vxi11Simulator locked;
    Vxi11Simulator free;
    ASSERT_NE(locked.port, free.port);
    Rack rack(locked.Description() + "  VXI0::9::INSTR:\n    vxi11: {host: 127.0.0.1, port: " +
              std::to_string(free.port) + ", device: 'gpib0,9,14'}\n");
    Manager rm;
    const ViSession holder = Open(rm, "GPIB-VXI0::112::INSTR");
    const ViSession sameServer = Open(rm, "GPIB-VXI0::112::INSTR");
    const ViSession otherServer = Open(rm, "VXI0::9::INSTR");
    ASSERT_EQ(V().lock(holder, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(V().setAttribute(sameServer, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    EXPECT_EQ(Write(sameServer, "*RST\n"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(Write(otherServer, "*RST\n"), VI_SUCCESS);
    EXPECT_EQ(V().assertTrigger(otherServer, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);
    EXPECT_EQ(V().lock(otherServer, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(V().unlock(otherServer), VI_SUCCESS);
    EXPECT_EQ(V().unlock(holder), VI_SUCCESS);
}

// A device the host does not have, and a host with nothing on its port, fail the open; a link
// lost with its server is made anew at the next I/O.
TEST(Vxi11Client, OpenFailuresAndALostLink)
{
    auto sim = std::make_unique<Vxi11Simulator>();
    const int port = sim->port;
    Rack rack(sim->Description() + "  VXI0::7::INSTR:\n    vxi11: {host: 127.0.0.1, port: " +
              std::to_string(port) + ", device: 'gpib0,3'}\n");
    Manager rm;
    Open(rm, "VXI0::7::INSTR", VI_ERROR_RSRC_NFOUND);
    const ViSession vi = Open(rm, "TCPIP0::127.0.0.1::inst0::INSTR");
    EXPECT_EQ(Query(vi, "ROUT:CLOS (@33);*OPC?"), "1");
    sim.reset();
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(Write(vi, "*OPC?\n"), VI_ERROR_CONN_LOST) << "nothing serves the port";
    sim = std::make_unique<Vxi11Simulator>(port);
    ASSERT_EQ(sim->port, port);
    EXPECT_EQ(Query(vi, "ROUT:CLOS? (@33)"), "0") << "a new link to the new server's card";
}

// A VXI-11 server that misbehaves as told: it answers create_link with a link and the given
// maxRecvSize (or, told so, answers nothing at all), and every other call as `answer` says.
class HostileServer {
public:
    struct Call {
        std::uint32_t xid;
        std::uint32_t procedure;
        simvisa_test::XdrReader arguments;
    };
    // Sends what the server answers to the call; false ends the connection.
    using Answer = std::function<bool(int socket, const Call& call)>;

    explicit HostileServer(Answer answer, std::uint32_t maxRecvSize = 4096, bool answersOpen = true)
        : m_answer(std::move(answer)), m_maxRecvSize(maxRecvSize), m_answersOpen(answersOpen)
    {
        const simvisa_test::LoopbackListener listener = simvisa_test::ListenOnLoopback(4);
        m_listener = listener.socket;
        m_port = static_cast<int>(listener.port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~HostileServer()
    {
        m_stopping = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string Description() const
    {
        return "resources:\n  TCPIP0::127.0.0.1::inst0::INSTR:\n    vxi11: {host: 127.0.0.1, port: " +
               std::to_string(m_port) + "}\n";
    }
    bool Stopping() const { return m_stopping; }

    // An accepted reply to the call, with the result's bytes.
    static bool Reply(int socket, std::uint32_t xid, const std::string& result)
    {
        const std::string message =
            simvisa_test::XdrWriter().Word(xid).Word(1).Word(0).Word(0).Word(0).Word(0).Bytes();
        const std::string record = simvisa_test::Record(message + result);
        return send(socket, record.data(), record.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(record.size());
    }

private:
    void Serve()
    {
        while (!m_stopping) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) return;
            simvisa_test::RecordReader reader(connection);
            for (bool open = true; open && !m_stopping;) {
                const std::optional<std::string> message = reader.Next(200);
                if (!message) {
                    pollfd entry{connection, POLLRDHUP, 0};
                    open = poll(&entry, 1, 0) == 0;
                    continue;
                }
                simvisa_test::XdrReader words(*message);
                Call call{words.Word(), 0, simvisa_test::XdrReader("")};
                for (int skip = 0; skip < 5; ++skip) call.procedure = words.Word();  // direction to procedure
                for (int auth = 0; auth < 2; ++auth) {
                    words.Word();
                    words.Skip(words.Word());
                }
                call.arguments = words;
                if (call.procedure == 10) {
                    open =
                        !m_answersOpen ||
                        Reply(connection, call.xid,
                              simvisa_test::XdrWriter().Word(0).Word(1).Word(0).Word(m_maxRecvSize).Bytes());
                } else {
                    open = m_answer(connection, call);
                }
            }
            close(connection);
        }
    }

    Answer m_answer;
    std::uint32_t m_maxRecvSize;
    bool m_answersOpen;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// device_read's result: error, reason, and the data (its length as claimed).
std::string ReadResult(const std::string& data, std::uint32_t reason,
                       std::optional<std::uint32_t> claimed = std::nullopt)
{
    return simvisa_test::XdrWriter().Word(0).Word(reason).Opaque(data, claimed).Bytes();
}

constexpr std::uint32_t kDeviceWrite = 11;
constexpr std::uint32_t kDeviceRead = 12;
constexpr std::uint32_t kReasonEnd = 4;

// Whatever a server sends, or does not, a call ends within the session's time-out (an open within
// the default time-out, 2 s) and says what went wrong; a read's reply that carries more than the
// read asked for breaks the protocol and is an I/O error, taken no further.
TEST(Vxi11Client, NoServerHoldsACallPastItsTimeOut)
{
    enum class Operation { Open, Read, Write };
    struct Case {
        const char* name;
        HostileServer::Answer answer;
        std::uint32_t maxRecvSize;
        bool answersOpen;
        Operation operation;
        ViStatus expected;
    };
    const auto taking = [](int socket, const HostileServer::Call& call) {
        // Takes one byte of each write, slowly, and answers every other call with no error.
        if (call.procedure == kDeviceWrite) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return HostileServer::Reply(
            socket, call.xid,
            simvisa_test::XdrWriter().Word(0).Word(call.procedure == kDeviceWrite ? 1 : 0).Bytes());
    };
    const auto reading = [&](const std::function<bool(int, const HostileServer::Call&)>& read) {
        return [=](int socket, const HostileServer::Call& call) {
            return call.procedure == kDeviceRead ? read(socket, call) : taking(socket, call);
        };
    };
    HostileServer* current = nullptr;
    const std::vector<Case> cases = {
        {"replies of the wrong xid", reading([&](int socket, const HostileServer::Call& call) {
             while (!current->Stopping() &&
                    HostileServer::Reply(socket, call.xid + 1, ReadResult("1\n", kReasonEnd)))
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             return false;
         }),
         4096, true, Operation::Read, VI_ERROR_TMO},
        {"one byte a reply, never END", reading([](int socket, const HostileServer::Call& call) {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             return HostileServer::Reply(socket, call.xid, ReadResult("x", 0));
         }),
         4096, true, Operation::Read, VI_ERROR_TMO},
        {"a reply that never ends", reading([](int socket, const HostileServer::Call&) {
             send(socket, "\x80\x00\x01\x00\x00", 5, MSG_NOSIGNAL);
             return true;
         }),
         4096, true, Operation::Read, VI_ERROR_TMO},
        {"maxRecvSize 1 on a long write", taking, 1, true, Operation::Write, VI_ERROR_TMO},
        {"a port that accepts and never answers", taking, 4096, false, Operation::Open, VI_ERROR_TMO},
        {"a read's data claiming 2 GiB", reading([](int socket, const HostileServer::Call& call) {
             return HostileServer::Reply(socket, call.xid, ReadResult("1\n", kReasonEnd, 0x7ffffff0u));
         }),
         4096, true, Operation::Read, VI_ERROR_IO},
        {"5000 bytes answering 100", reading([](int socket, const HostileServer::Call& call) {
             return HostileServer::Reply(socket, call.xid, ReadResult(std::string(5000, 'x'), kReasonEnd));
         }),
         4096, true, Operation::Read, VI_ERROR_IO},
    };
    constexpr ViUInt32 kTimeout = 500;
    for (const Case& test : cases) {
        HostileServer server(test.answer, test.maxRecvSize, test.answersOpen);
        current = &server;
        Rack rack(server.Description());
        Manager rm;
        const auto start = std::chrono::steady_clock::now();
        ViSession vi = VI_NULL;
        ViStatus status = V().open(rm.Get(), "TCPIP0::127.0.0.1::inst0::INSTR", VI_NULL, 0, &vi);
        ViUInt32 bound = 2000;
        if (test.operation != Operation::Open) {
            ASSERT_EQ(status, VI_SUCCESS) << test.name;
            ASSERT_EQ(V().setAttribute(vi, VI_ATTR_TMO_VALUE, kTimeout), VI_SUCCESS);
            bound = kTimeout;
            std::string buffer(100, '\0');
            ViUInt32 count = 0;
            const std::string message(3606, 'A');
            status =
                test.operation == Operation::Read
                    ? V().read(vi, reinterpret_cast<unsigned char*>(buffer.data()), 100, &count)
                    : V().write(vi, reinterpret_cast<const unsigned char*>(message.data()), 3606, &count);
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(status, test.expected) << test.name;
        // The time-out and a round trip's margin, far from the seconds such servers held a call.
        EXPECT_LT(took, bound + 1000) << test.name;
    }
}

// A link that its server dropped while no call was in flight is made anew before the next call,
// which goes through; where the session held the device's lock, the lock went with the link: the
// state reads unlocked, the next call fails saying the lock is not held, and the one after goes on.
TEST(Vxi11Client, ALinkDroppedWhileQuietIsMadeAnewAndALockWithItIsLost)
{
    auto sim = std::make_unique<Vxi11Simulator>();
    const int port = sim->port;
    Rack rack(sim->Description());
    Manager rm;
    const ViSession plain = Open(rm, "TCPIP0::127.0.0.1::inst0::INSTR");
    const ViSession locking = Open(rm, "GPIB-VXI0::112::INSTR");
    ASSERT_EQ(V().lock(locking, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(V().lock(locking, VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
    ASSERT_EQ(Write(locking, "ROUT:CLOS (@11)\n"), VI_SUCCESS);
    sim.reset();
    sim = std::make_unique<Vxi11Simulator>(port);
    ASSERT_EQ(sim->port, port);
    ViAccessMode state = VI_EXCLUSIVE_LOCK;
    EXPECT_EQ(V().getAttribute(locking, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, VI_NO_LOCK);
    EXPECT_EQ(Write(locking, "ROUT:CLOS (@22)\n"), VI_ERROR_SESN_NLOCKED);
    simvisa_test::TcpClient raw(sim->simulator.Port());
    EXPECT_EQ(raw.Ask("ROUT:CLOS? (@22)"), "0") << "the refused call did nothing";
    EXPECT_EQ(Query(plain, "ROUT:CLOS? (@11)"), "0") << "the first call after the drop goes through";
    EXPECT_EQ(Query(locking, "*OPC?"), "1");
    EXPECT_EQ(V().getAttribute(locking, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, VI_NO_LOCK);
    EXPECT_EQ(V().unlock(locking), VI_ERROR_SESN_NLOCKED);
}

// The interrupt channel holds whatever devices send: one more connection than it serves is hung
// up on, a handle that claims more than 40 bytes is not taken, and a device's service request
// reaches its session all the same.
TEST(Vxi11Client, TheInterruptChannelHoldsItsBounds)
{
    std::atomic<int> channelPort{0};
    std::string handle;
    std::mutex handleMutex;
    HostileServer server([&](int socket, const HostileServer::Call& call) {
        simvisa_test::XdrReader arguments = call.arguments;
        if (call.procedure == 25) {  // create_intr_chan: hostAddr, hostPort, ...
            arguments.Word();
            channelPort = static_cast<int>(arguments.Word());
        } else if (call.procedure == 20) {  // device_enable_srq: lid, enable, handle
            arguments.Word();
            arguments.Word();
            const std::uint32_t length = arguments.Word();
            std::string bytes;
            for (std::uint32_t at = 0; at < length; at += 4) {
                const std::uint32_t word = htonl(arguments.Word());
                bytes.append(reinterpret_cast<const char*>(&word), 4);
            }
            const std::lock_guard lock(handleMutex);
            handle = bytes.substr(0, length);
        }
        return HostileServer::Reply(socket, call.xid, simvisa_test::XdrWriter().Word(0).Word(0).Bytes());
    });
    Rack rack(server.Description());
    Manager rm;
    const ViSession vi = Open(rm, "TCPIP0::127.0.0.1::inst0::INSTR");
    ASSERT_EQ(V().enableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ASSERT_GT(channelPort.load(), 0);
    const auto srq = [&](std::uint32_t xid, std::optional<std::uint32_t> claimed) {
        const std::lock_guard lock(handleMutex);
        return simvisa_test::Record(simvisa_test::CallMessage(
            xid, 0x0607B1, 1, 30, simvisa_test::XdrWriter().Opaque(handle, claimed).Bytes()));
    };
    std::vector<std::unique_ptr<simvisa_test::TcpClient>> flood;
    for (int i = 0; i < 70; ++i) flood.push_back(std::make_unique<simvisa_test::TcpClient>(channelPort));
    // The channel takes the connections one at a time, in its own time: those past the limit are
    // hung up on as it comes to them, and the others are kept whatever time passes.
    std::vector<bool> seenHungUp(flood.size(), false);
    int hungUp = 0;
    const auto countHangUps = [&] {
        for (std::size_t i = 0; i < flood.size(); ++i) {
            pollfd entry{flood[i]->Socket(), POLLIN, 0};
            char byte = 0;
            if (!seenHungUp[i] && poll(&entry, 1, 0) == 1 && recv(flood[i]->Socket(), &byte, 1, 0) == 0) {
                seenHungUp[i] = true;
                ++hungUp;
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hungUp < 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        countHangUps();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    countHangUps();
    EXPECT_GE(hungUp, 6) << "at most 64 served at once";
    EXPECT_LE(hungUp, 70 - 60) << "those within the limit are kept";
    flood.clear();
    // A handle claiming 2 GiB on one connection, then a request of its own on another.
    simvisa_test::TcpClient liar(channelPort);
    liar.Send(srq(1, 0x7fffffffu));
    ViEventType type = 0;
    ViEvent event = VI_NULL;
    EXPECT_EQ(V().waitOnEvent(vi, VI_EVENT_SERVICE_REQ, 300, &type, &event), VI_ERROR_TMO);
    simvisa_test::TcpClient device(channelPort);
    device.Send(srq(2, std::nullopt));
    ASSERT_EQ(V().waitOnEvent(vi, VI_EVENT_SERVICE_REQ, 2000, &type, &event), VI_SUCCESS);
    EXPECT_EQ(V().close(event), VI_SUCCESS);
}

}  // namespace
