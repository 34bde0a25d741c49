// kvm4410-sim over VXI-11, as a client on libtirpc and rpcgen's stubs meets it: device names,
// messages and their reasons, clear, locks, the link limit, abort, idle links, service requests,
// and one card shared with the raw socket; and as a hostile peer meets it, with records made by
// hand: lengths that lie, values outside the protocol's, clients that hang up while they wait.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"
#include "support/RpcWire.h"
#include "support/Simulator.h"
#include "support/TcpClient.h"
#include "support/Vxi11Client.h"

namespace {

using simvisa_test::CallMessage;
using simvisa_test::Record;
using simvisa_test::RecordReader;
using simvisa_test::Simulator;
using simvisa_test::TcpClient;
using simvisa_test::Vxi11Client;
using simvisa_test::XdrWriter;
using Clock = std::chrono::steady_clock;

constexpr const char* kIdentity = "KV,M4410,0,1.0";

// kvm4410-sim with its raw socket and VXI-11, for one test.
struct Server {
    explicit Server(std::vector<std::string> extra = {})
        : simulator([&] {
              extra.insert(extra.begin(), {"--vxi11", "127.0.0.1:0"});
              return extra;
          }()),
          port(simvisa_test::Vxi11Port(simulator.NextLine()))
    {
        EXPECT_GT(port, 0);
    }
    Simulator simulator;
    int port;
};

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A core channel connection of records made by hand.
class RawCore {
public:
    explicit RawCore(int port) : m_tcp(port), m_reader(m_tcp.Socket()) {}

    // Sends the call, cut into fragments of the sizes given, without waiting for its reply.
    void Send(std::uint32_t procedure, const std::string& arguments,
              const std::vector<std::size_t>& fragments = {})
    {
        m_tcp.Send(
            Record(CallMessage(++m_xid, DEVICE_CORE, DEVICE_CORE_VERSION, procedure, arguments), fragments));
    }
    // The call's reply: its accept_stat (SUCCESS 0, GARBAGE_ARGS 4) and the result's first word,
    // the error code; nullopt when none comes.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> Call(
        std::uint32_t procedure, const std::string& arguments, const std::vector<std::size_t>& fragments = {})
    {
        Send(procedure, arguments, fragments);
        const std::optional<std::string> message = m_reader.Next();
        if (!message) return std::nullopt;
        std::optional<simvisa_test::Reply> reply = simvisa_test::ParseReply(*message);
        if (!reply || reply->xid != m_xid) return std::nullopt;
        return std::pair(reply->acceptStat, reply->result.Word());
    }
    // create_link's arguments, the device name's length as claimed.
    static std::string CreateLink(const std::string& device, bool lock = false,
                                  std::optional<std::uint32_t> claimed = std::nullopt)
    {
        return XdrWriter().Word(17).Word(lock ? 1 : 0).Word(0).Opaque(device, claimed).Bytes();
    }
    // The lid of a link made on this connection.
    std::uint32_t Link(bool lock = false)
    {
        Send(create_link, CreateLink("inst0", lock));
        std::optional<std::string> message = m_reader.Next();
        std::optional<simvisa_test::Reply> reply =
            message ? simvisa_test::ParseReply(*message) : std::nullopt;
        if (!reply || reply->result.Word() != 0) {
            ADD_FAILURE() << "no link";
            return 0;
        }
        return reply->result.Word();
    }
    TcpClient& Tcp() { return m_tcp; }

private:
    TcpClient m_tcp;
    RecordReader m_reader;
    std::uint32_t m_xid = 0;
};

TEST(Vxi11Server, CreateLinkAcceptsItsOwnNamesAndRefusesOthersWithTheFittingError)
{
    struct Case {
        std::vector<std::string> options;
        const char* device;
        int error;
    };
    const std::vector<Case> cases = {
        {{}, "inst0", VXI11_ERR_NONE},
        {{}, "INST0", VXI11_ERR_NONE},
        {{}, "gpib0,9,14", VXI11_ERR_NONE},
        {{}, "inst1", VXI11_ERR_NOT_ACCESSIBLE},
        {{}, "gpib0,9", VXI11_ERR_NOT_ACCESSIBLE},
        {{}, "gpib0,9,15", VXI11_ERR_NOT_ACCESSIBLE},
        {{}, "gpib1,9,14", VXI11_ERR_NOT_ACCESSIBLE},
        {{}, "", VXI11_ERR_INVALID_ADDRESS},
        {{}, "hislip0", VXI11_ERR_INVALID_ADDRESS},
        {{}, "gpib0", VXI11_ERR_INVALID_ADDRESS},
        {{}, "gpib0,x,14", VXI11_ERR_INVALID_ADDRESS},
        {{}, "gpib0,9,14,1", VXI11_ERR_INVALID_ADDRESS},
        {{}, "gpib0,31,1", VXI11_ERR_INVALID_ADDRESS},
        {{}, "inst", VXI11_ERR_INVALID_ADDRESS},
        {{"--gpib", "5,2"}, "gpib0,5,2", VXI11_ERR_NONE},
        {{"--gpib", "5,2"}, "gpib0,9,14", VXI11_ERR_NOT_ACCESSIBLE},
    };
    std::unique_ptr<Server> server;
    std::vector<std::string> options{"none"};
    for (const Case& test : cases) {
        if (test.options != options) {
            server = std::make_unique<Server>(test.options);
            options = test.options;
        }
        Vxi11Client client(server->port);
        const Create_LinkResp reply = client.CreateLink(test.device);
        EXPECT_EQ(reply.error, test.error) << "\"" << test.device << "\"";
        if (test.error == VXI11_ERR_NONE) {
            EXPECT_EQ(reply.maxRecvSize, 4097u);
            EXPECT_GT(reply.abortPort, 0u);
            EXPECT_EQ(client.Ask(reply.lid, "*IDN?"), kIdentity) << test.device;
        }
    }
}

TEST(Vxi11Server, ReadsEndOnEndTerminationCharacterAndCount)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    ASSERT_EQ(client.Write(lid, "ROUT:CLOS (@12)\n").error, 0);
    // A message written in two parts runs once the last part, with END, has come.
    ASSERT_EQ(client.Write(lid, "ROUT:CLOS? (@12,", 0).error, 0);
    EXPECT_EQ(client.ReadAnswer(lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);
    ASSERT_EQ(client.Write(lid, "13)").error, 0);
    struct Step {
        unsigned count;
        int flags;
        char termChar;
        int reason;
        const char* data;
    };
    // "1,0\n" read as: up to the comma, then a byte by count, then up to the line feed, its end.
    const Step steps[] = {
        {1024, VXI11_FLAG_TERMCHRSET, ',', VXI11_REASON_CHR, "1,"},
        {1, 0, ',', VXI11_REASON_REQCNT, "0"},
        {1024, VXI11_FLAG_TERMCHRSET, '\n', VXI11_REASON_CHR | VXI11_REASON_END, "\n"},
    };
    for (const Step& step : steps) {
        const Vxi11Client::Read read = client.ReadAnswer(lid, step.count, 2000, step.flags, step.termChar);
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(read.reason, step.reason) << step.data;
        EXPECT_EQ(read.data, step.data);
    }
    // Two answers owed: one a read, each with END.
    ASSERT_EQ(client.Write(lid, "*IDN?\n*OPC?\n").error, 0);
    const Vxi11Client::Read first = client.ReadAnswer(lid);
    const Vxi11Client::Read second = client.ReadAnswer(lid);
    EXPECT_EQ(first.data, std::string(kIdentity) + "\n");
    EXPECT_EQ(first.reason, VXI11_REASON_END);
    EXPECT_EQ(second.data, "1\n");
}

TEST(Vxi11Server, AReadWithNothingOwedWaitsItsTimeOutOnly)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(client.ReadAnswer(lid, 1024, 300).error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), 290);
    // The link still works after it.
    EXPECT_EQ(client.Ask(lid, "*OPC?"), "1");
}

TEST(Vxi11Server, AWriteTakesAtMostMaxRecvSize)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    // More than maxRecvSize in one write is not decoded: the call is refused, nothing taken.
    EXPECT_EQ(client.Write(lid, std::string(4098, 'A')).error, -1);
    EXPECT_EQ(client.Status(), RPC_CANTDECODEARGS);
    // A message longer than the card takes, in parts of maxRecvSize: the card refuses the whole
    // when its end comes.
    const Device_WriteResp first = client.Write(lid, std::string(4097, 'A'), 0);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.size, 4097u);
    EXPECT_EQ(client.Write(lid, std::string(903, 'A')).size, 903u);
    EXPECT_EQ(client.Ask(lid, "SYST:ERR?"), "-100,\"Command error\"");
    EXPECT_EQ(client.Ask(lid, "SYST:ERR?"), "0,\"No error\"");
}

// A link that owes 64 KiB of answers takes no more writes until they are read or cleared.
TEST(Vxi11Server, ALinkOwingTooManyAnswersTakesNoMoreWrites)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    std::string queries;
    for (int i = 0; i < 682; ++i) queries += "*IDN?;";
    queries.back() = '\n';  // 682 identities, 10 230 bytes with their separators and line feed
    for (int write = 1; write <= 7; ++write) ASSERT_EQ(client.Write(lid, queries).error, 0) << write;
    const Device_WriteResp refused = client.Write(lid, queries);
    EXPECT_EQ(refused.error, VXI11_ERR_IO_TIMEOUT);
    EXPECT_EQ(refused.size, 0u);
    EXPECT_EQ(client.ReadAnswer(lid, 20000).data.size(), 10230u);
    EXPECT_EQ(client.Write(lid, queries).error, 0) << "a read makes room";
    ASSERT_EQ(client.Generic(device_clear_1, lid), 0);
    EXPECT_EQ(client.Ask(lid, "*OPC?"), "1");
}

// Arguments that claim more than the server takes, or hold what the protocol does not, are
// refused without the server taking them (GARBAGE_ARGS, or the device's error), and the
// connection goes on.
TEST(Vxi11Server, HostileArgumentsAreRefusedAndTheConnectionGoesOn)
{
    constexpr std::uint32_t kGarbage = GARBAGE_ARGS;
    constexpr std::uint32_t kSuccess = SUCCESS;
    const auto write = [](std::uint32_t lid, const std::string& data, std::optional<std::uint32_t> claimed) {
        return XdrWriter().Word(lid).Word(1000).Word(0).Word(VXI11_FLAG_END).Opaque(data, claimed).Bytes();
    };
    const auto remoteFunction = [](std::uint32_t host, std::uint32_t family) {
        return XdrWriter().Word(host).Word(1024).Word(DEVICE_INTR).Word(1).Word(family).Bytes();
    };
    struct Case {
        const char* name;
        std::uint32_t procedure;
        std::function<std::string(std::uint32_t lid)> arguments;
        std::vector<std::size_t> fragments;
        std::uint32_t acceptStat;
        std::uint32_t error;  // when accepted
    };
    const std::vector<Case> cases = {
        {"a device name claiming 2 GiB",
         create_link,
         [](std::uint32_t) { return RawCore::CreateLink("inst0", false, 0x7fffffffu); },
         {},
         kGarbage,
         0},
        {"a device name of 257 bytes",
         create_link,
         [](std::uint32_t) { return RawCore::CreateLink(std::string(257, '0')); },
         {},
         kGarbage,
         0},
        {"a device name with a NUL inside",
         create_link,
         [](std::uint32_t) { return RawCore::CreateLink(std::string("inst0\0x", 7)); },
         {},
         kSuccess,
         VXI11_ERR_INVALID_ADDRESS},
        {"write data claiming 4 GiB",
         device_write,
         [&](std::uint32_t lid) { return write(lid, "*IDN?\n", 0xffffffffu); },
         {},
         kGarbage,
         0},
        {"docmd data claiming 1 GiB",
         device_docmd,
         [](std::uint32_t lid) {
             return XdrWriter()
                 .Word(lid)
                 .Word(0)
                 .Word(1000)
                 .Word(0)
                 .Word(0x20000)
                 .Word(1)
                 .Word(4)
                 .Opaque("", 0x3fffffffu)
                 .Bytes();
         },
         {},
         kGarbage,
         0},
        {"a service request handle of 41 bytes",
         device_enable_srq,
         [](std::uint32_t lid) { return XdrWriter().Word(lid).Word(1).Opaque(std::string(41, 'h')).Bytes(); },
         {},
         kGarbage,
         0},
        {"an address family outside the enum",
         create_intr_chan,
         [&](std::uint32_t) { return remoteFunction(INADDR_LOOPBACK, 7); },
         {},
         kSuccess,
         VXI11_ERR_NOT_SUPPORTED},
        {"an interrupt channel to another host",
         create_intr_chan,
         [&](std::uint32_t) { return remoteFunction(INADDR_LOOPBACK + 1, DEVICE_TCP); },
         {},
         kSuccess,
         VXI11_ERR_PARAMETER},
        {"a read in fragments of odd sizes",
         device_read,
         [](std::uint32_t lid) {
             return XdrWriter().Word(lid).Word(16).Word(0).Word(0).Word(0).Word(0).Bytes();
         },
         {1, 3, 5, 7, 9, 11, 13, 3},
         kSuccess,
         VXI11_ERR_IO_TIMEOUT},
        {"a record past the server's bound",
         create_link,
         [](std::uint32_t) { return RawCore::CreateLink("inst0") + std::string(20000, '\0'); },
         {},
         kGarbage,
         0},
    };
    Server server;
    RawCore core(server.port);
    const std::uint32_t lid = core.Link();
    for (const Case& test : cases) {
        const auto reply = core.Call(test.procedure, test.arguments(lid), test.fragments);
        ASSERT_TRUE(reply) << test.name;
        EXPECT_EQ(reply->first, test.acceptStat) << test.name;
        if (test.acceptStat == kSuccess) {
            EXPECT_EQ(reply->second, test.error) << test.name;
        }
        const auto after = core.Call(device_write, write(lid, "*CLS\n", std::nullopt));
        ASSERT_TRUE(after) << "after " << test.name;
        EXPECT_EQ(after->second, 0u) << "after " << test.name;
    }
}

// A client that hangs up while its read waits (with a time-out as long as the protocol allows, or
// a few seconds) gives its lock and its link back at once.
TEST(Vxi11Server, AHangUpDuringAWaitingReadGivesTheLockAndTheLinkBackAtOnce)
{
    Server server;
    for (const std::uint32_t ioTimeout : {0xffffffffu, 8000u, 3000u}) {
        {
            RawCore holder(server.port);
            const std::uint32_t lid = holder.Link(true);
            holder.Send(device_read,
                        XdrWriter().Word(lid).Word(1024).Word(ioTimeout).Word(0).Word(0).Word(0).Bytes());
        }
        Vxi11Client next(server.port);
        // Less than the read's own time-out: only the hang-up can free the lock in time.
        const Create_LinkResp locked = next.CreateLink("inst0", true, 2000);
        EXPECT_EQ(locked.error, 0) << ioTimeout;
        EXPECT_EQ(next.DestroyLink(locked.lid), 0);
    }
    // Every link's place, taken by clients that hang up while they read, comes back.
    for (int i = 0; i < 32; ++i) {
        RawCore reader(server.port);
        const std::uint32_t lid = reader.Link();
        reader.Send(device_read,
                    XdrWriter().Word(lid).Word(1024).Word(0xffffffffu).Word(0).Word(0).Word(0).Bytes());
    }
    Vxi11Client last(server.port);
    int error = -1;
    for (const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
         error != 0 && Clock::now() < until;) {
        error = last.CreateLink("inst0").error;
        if (error) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(error, 0);
}

TEST(Vxi11Server, ClearDropsTheAnswersOwedAndTheHalfMessage)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    ASSERT_EQ(client.Write(lid, "*IDN?\n").error, 0);
    ASSERT_EQ(client.Write(lid, "ROUT:CLOS (@1", 0).error, 0);
    EXPECT_EQ(client.Generic(device_clear_1, lid), 0);
    EXPECT_EQ(client.ReadAnswer(lid, 1024, 100).error, VXI11_ERR_IO_TIMEOUT);
    // "3)" alone is what the card sees now: refused, and relay 13 stays open.
    ASSERT_EQ(client.Write(lid, "3)").error, 0);
    EXPECT_EQ(client.Ask(lid, "ROUT:CLOS? (@13)"), "0");
    EXPECT_EQ(client.Ask(lid, "SYST:ERR?").substr(0, 4), "-100");
}

TEST(Vxi11Server, StatusByteShowsAnAnswerOwedAndTheCardsServiceRequest)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    ASSERT_EQ(client.Write(lid, "*ESE 32;*SRE 32\n").error, 0);
    EXPECT_EQ(client.ReadStatusByte(lid).stb, 0u);
    ASSERT_EQ(client.Write(lid, "*OPC?\n").error, 0);
    EXPECT_EQ(client.ReadStatusByte(lid).stb, 0x10u);
    ASSERT_EQ(client.ReadAnswer(lid).data, "1\n");
    ASSERT_EQ(client.Write(lid, "BOGUS\n").error, 0);
    const Device_ReadStbResp status = client.ReadStatusByte(lid);
    EXPECT_EQ(status.error, 0);
    EXPECT_EQ(status.stb & 0x64u, 0x64u) << status.stb;  // error queue, event summary, service request
}

TEST(Vxi11Server, TriggerRemoteAndLocalAreTakenAndDocmdIsNotSupported)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link("gpib0,9,14");
    for (const auto call : {device_trigger_1, device_remote_1, device_local_1})
        EXPECT_EQ(client.Generic(call, lid), 0);
    Device_DocmdParms parms{lid, 0, 1000, 0, 0x20000, 1, 0, {0, nullptr}};
    Device_DocmdResp reply{};
    ASSERT_EQ(device_docmd_1(&parms, &reply, client.Handle()), RPC_SUCCESS);
    EXPECT_EQ(reply.error, VXI11_ERR_NOT_SUPPORTED);
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_DocmdResp), reinterpret_cast<char*>(&reply));
}

TEST(Vxi11Server, ALinkIsOnlyItsConnectionsAndUnknownCallsAreRefused)
{
    Server server;
    Vxi11Client owner(server.port);
    Vxi11Client other(server.port);
    const int lid = owner.Link();
    EXPECT_EQ(other.Write(lid, "*RST\n").error, VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(other.DestroyLink(lid), VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(owner.Write(lid + 1000, "*RST\n").error, VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(owner.DestroyLink(lid), 0);
    EXPECT_EQ(owner.DestroyLink(lid), VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(owner.Unlock(lid), VXI11_ERR_INVALID_LINK);

    // A procedure the program lacks, and a version it does not serve.
    timeval timeout{5, 0};
    int argument = lid;
    EXPECT_EQ(clnt_call(owner.Handle(), 21, reinterpret_cast<xdrproc_t>(xdr_Device_Link),
                        reinterpret_cast<char*>(&argument), reinterpret_cast<xdrproc_t>(xdr_Device_Error),
                        nullptr, timeout),
              RPC_PROCUNAVAIL);
    Vxi11Client versionTwo(server.port, DEVICE_CORE, 2);
    EXPECT_EQ(versionTwo.CreateLink("inst0").error, -1);
    EXPECT_EQ(versionTwo.Status(), RPC_PROGVERSMISMATCH);
    // The connection goes on after both.
    EXPECT_EQ(owner.Ask(owner.Link(), "*OPC?"), "1");
}

TEST(Vxi11Server, ALockExcludesOtherLinksUntilReleasedAndWaitlockWaitsForIt)
{
    Server server;
    Vxi11Client first(server.port);
    Vxi11Client second(server.port);
    const int holder = first.Link();
    const int waiter = second.Link("gpib0,9,14");
    EXPECT_EQ(second.Unlock(waiter), VXI11_ERR_NO_LOCK);
    ASSERT_EQ(first.Lock(holder), 0);
    EXPECT_EQ(first.Lock(holder), 0) << "the holder's own lock again";
    EXPECT_EQ(second.Lock(waiter), VXI11_ERR_LOCKED);
    EXPECT_EQ(second.Unlock(waiter), VXI11_ERR_NO_LOCK);
    EXPECT_EQ(second.Write(waiter, "*RST\n").error, VXI11_ERR_LOCKED);
    EXPECT_EQ(second.ReadStatusByte(waiter).error, VXI11_ERR_LOCKED);
    EXPECT_EQ(second.Generic(device_clear_1, waiter), VXI11_ERR_LOCKED);
    EXPECT_EQ(second.CreateLink("inst0", true, 100).error, VXI11_ERR_LOCKED);
    // Waiting longer than the lock is held.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(second.Write(waiter, "*RST\n", VXI11_FLAG_END | VXI11_FLAG_WAITLOCK, 200).error,
              VXI11_ERR_LOCKED);
    EXPECT_GE(MillisecondsSince(start), 190);
    // The holder works on meanwhile; released, the waiter goes on.
    EXPECT_EQ(first.Ask(holder, "*OPC?"), "1");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(first.Unlock(holder), 0);
    });
    EXPECT_EQ(second.Lock(waiter, VXI11_FLAG_WAITLOCK, 5000), 0);
    release.join();
    EXPECT_EQ(first.Write(holder, "*RST\n").error, VXI11_ERR_LOCKED);

    // destroy_link gives the lock back, and so does a connection that goes away.
    EXPECT_EQ(second.DestroyLink(waiter), 0);
    EXPECT_EQ(first.Lock(holder), 0);
    first.Close();
    const Create_LinkResp locked = second.CreateLink("inst0", true, 5000);
    EXPECT_EQ(locked.error, 0);
    EXPECT_EQ(second.Ask(locked.lid, "*OPC?"), "1");
}

TEST(Vxi11Server, TheThirtyThirdLinkIsRefusedAndAPlaceGivenBackIsFreeAtOnce)
{
    Server server;
    Vxi11Client first(server.port);
    Vxi11Client second(server.port);
    std::vector<int> links;
    for (int i = 0; i < 32; ++i) {
        Vxi11Client& client = i % 2 ? second : first;
        const Create_LinkResp reply = client.CreateLink("inst0");
        ASSERT_EQ(reply.error, 0) << "link " << i;
        links.push_back(reply.lid);
    }
    EXPECT_EQ(first.CreateLink("inst0").error, VXI11_ERR_OUT_OF_RESOURCES);
    Vxi11Client third(server.port);
    EXPECT_EQ(third.CreateLink("gpib0,9,14").error, VXI11_ERR_OUT_OF_RESOURCES);
    EXPECT_EQ(second.DestroyLink(links[1]), 0);
    EXPECT_EQ(third.CreateLink("gpib0,9,14").error, 0);
    EXPECT_EQ(third.CreateLink("inst0").error, VXI11_ERR_OUT_OF_RESOURCES);
    // A connection dropped gives all its places back.
    second.Close();
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    int error = -1;
    while (error != 0 && Clock::now() < until) {
        error = third.CreateLink("inst0").error;
        if (error) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(error, 0);
}

TEST(Vxi11Server, AbortEndsTheLinksWaitingCall)
{
    Server server;
    Vxi11Client client(server.port);
    Vxi11Client holder(server.port);
    const Create_LinkResp link = client.CreateLink("inst0");
    ASSERT_EQ(link.error, 0);
    Vxi11Client abort(static_cast<int>(link.abortPort), DEVICE_ASYNC, DEVICE_ASYNC_VERSION);
    EXPECT_EQ(abort.Abort(link.lid + 1000), VXI11_ERR_INVALID_LINK);
    EXPECT_EQ(abort.Abort(link.lid), 0) << "no call in progress: nothing to end";

    const int holderLink = holder.Link();
    struct Waiting {
        const char* name;
        bool locked;  // whether another link holds the lock meanwhile
        std::function<int()> wait;
    };
    const std::vector<Waiting> waits = {
        {"read with nothing owed", false, [&] { return client.ReadAnswer(link.lid, 1024, 10000).error; }},
        {"lock held by another link", true,
         [&] { return client.Lock(link.lid, VXI11_FLAG_WAITLOCK, 10000); }},
        {"write on a locked device", true,
         [&] { return client.Write(link.lid, "*RST\n", VXI11_FLAG_END | VXI11_FLAG_WAITLOCK, 10000).error; }},
    };
    for (const auto& [name, locked, wait] : waits) {
        if (locked) {
            ASSERT_EQ(holder.Lock(holderLink), 0);
        }
        const Clock::time_point start = Clock::now();
        std::future<int> waiting = std::async(std::launch::async, wait);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(abort.Abort(link.lid), 0);
        EXPECT_EQ(waiting.get(), VXI11_ERR_ABORT) << name;
        EXPECT_LT(MillisecondsSince(start), 5000) << name;
        if (locked) {
            ASSERT_EQ(holder.Unlock(holderLink), 0);
        }
    }
    // The link serves the next call as usual.
    EXPECT_EQ(client.Ask(link.lid, "*OPC?"), "1");
}

// The idle limit drops a connection that has made no link since it connected, and one that
// leaves a record incomplete; one with a link keeps it, and its lock, however quiet, and when such
// connections hold every link a new client is refused.
TEST(Vxi11Server, AQuietConnectionWithALinkKeepsItsPlaceAndItsLock)
{
    Server server({"--idle", "0.5"});
    Vxi11Client quiet(server.port);
    const int quietLink = quiet.Link();
    ASSERT_EQ(quiet.Lock(quietLink), 0);
    std::vector<std::unique_ptr<Vxi11Client>> others;
    std::vector<int> otherLinks;
    for (int i = 0; i < 30; ++i) {
        others.push_back(std::make_unique<Vxi11Client>(server.port));
        otherLinks.push_back(others.back()->Link());
    }
    TcpClient silent(server.port);
    RawCore incomplete(server.port);
    incomplete.Link();
    incomplete.Tcp().Send(Record(CallMessage(99, DEVICE_CORE, 1, device_read, "")).substr(0, 10));
    EXPECT_TRUE(silent.HungUp());
    EXPECT_TRUE(incomplete.Tcp().HungUp());
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The incomplete one's link has gone: one place is left, then none.
    Vxi11Client late(server.port);
    const int lateLink = late.Link();
    EXPECT_EQ(late.Write(lateLink, "ROUT:CLOS (@11)\n").error, VXI11_ERR_LOCKED);
    EXPECT_EQ(Vxi11Client(server.port).CreateLink("inst0").error, VXI11_ERR_OUT_OF_RESOURCES);
    EXPECT_EQ(quiet.Ask(quietLink, "*OPC?"), "1");
    EXPECT_EQ(others.back()->Ask(otherLinks.back(), "*OPC?"), "error 11")
        << "a link kept, kept out by the lock";
}

TEST(Vxi11Server, BytesThatMakeNoCallDoNotKeepAConnection)
{
    Server server({"--idle", "0.5"});
    TcpClient trickle(server.port);
    // The start of a create_link call whose credentials, 400 bytes, then come a byte at a time.
    std::string start;
    for (const std::uint32_t word : {0x80000400u, 1u, 0u, 2u, 0x0607AFu, 1u, 10u, 0u, 400u}) {
        const std::uint32_t wire = htonl(word);
        start.append(reinterpret_cast<const char*>(&wire), 4);
    }
    trickle.Send(start);
    // Dropped while it still trickles, four times the idle limit long.
    EXPECT_TRUE(trickle.HungUpWhileTrickling(20, std::chrono::milliseconds(100)));
}

// The interrupt channel's server, as a client keeps one: takes the server's connection and reads
// device_intr_srq calls, each one record.
class InterruptListener {
public:
    InterruptListener()
    {
        const simvisa_test::LoopbackListener listener = simvisa_test::ListenOnLoopback(4);
        m_listener = listener.socket;
        m_port = listener.port;
    }
    ~InterruptListener()
    {
        if (m_connection >= 0) close(m_connection);
        close(m_listener);
    }
    InterruptListener(const InterruptListener&) = delete;
    InterruptListener& operator=(const InterruptListener&) = delete;
    unsigned Port() const { return m_port; }

    // The handle of the next device_intr_srq within the wait; empty if none comes.
    std::string NextHandle(int waitMs = 3000)
    {
        if (m_connection < 0) {
            pollfd entry{m_listener, POLLIN, 0};
            if (poll(&entry, 1, waitMs) != 1) return "";
            m_connection = accept(m_listener, nullptr, nullptr);
        }
        std::string record;
        std::uint32_t header = 0;
        if (!Receive(&header, 4, waitMs)) return "";
        record.resize(ntohl(header) & 0x7fffffffu);
        if (!Receive(record.data(), record.size(), waitMs)) return "";
        XDR xdr;
        xdrmem_create(&xdr, record.data(), static_cast<u_int>(record.size()), XDR_DECODE);
        rpc_msg call{};
        char credentials[2 * MAX_AUTH_BYTES];
        call.rm_call.cb_cred.oa_base = credentials;
        call.rm_call.cb_verf.oa_base = credentials + MAX_AUTH_BYTES;
        Device_SrqParms parms{};
        std::string handle;
        if (xdr_callmsg(&xdr, &call) && call.rm_call.cb_prog == DEVICE_INTR &&
            call.rm_call.cb_proc == device_intr_srq && xdr_Device_SrqParms(&xdr, &parms))
            handle.assign(parms.handle.handle_val, parms.handle.handle_len);
        xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_SrqParms), reinterpret_cast<char*>(&parms));
        xdr_destroy(&xdr);
        return handle;
    }

private:
    bool Receive(void* buffer, std::size_t size, int waitMs)
    {
        auto* bytes = static_cast<char*>(buffer);
        for (std::size_t got = 0; got < size;) {
            pollfd entry{m_connection, POLLIN, 0};
            if (poll(&entry, 1, waitMs) != 1) return false;
            const ssize_t n = recv(m_connection, bytes + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    int m_listener = -1;
    int m_connection = -1;
    unsigned m_port = 0;
};

TEST(Vxi11Server, ServiceRequestsReachTheInterruptChannelWithTheLinksHandle)
{
    Server server;
    Vxi11Client client(server.port);
    const int lid = client.Link();
    InterruptListener listener;
    EXPECT_EQ(client.DestroyInterruptChannel(), VXI11_ERR_NO_CHANNEL);
    EXPECT_EQ(client.CreateInterruptChannel(listener.Port(), DEVICE_UDP), VXI11_ERR_NOT_SUPPORTED);
    ASSERT_EQ(client.CreateInterruptChannel(listener.Port()), 0);
    EXPECT_EQ(client.CreateInterruptChannel(listener.Port()), VXI11_ERR_CHANNEL_ESTABLISHED);
    ASSERT_EQ(client.EnableServiceRequest(lid, true, "handle-of-link-1"), 0);
    ASSERT_EQ(client.Write(lid, "*ESE 32;*SRE 32\n").error, 0);

    // A command error requests service, whichever client's it is: the card is one.
    ASSERT_EQ(client.Write(lid, "BOGUS\n").error, 0);
    EXPECT_EQ(listener.NextHandle(), "handle-of-link-1");
    ASSERT_EQ(client.Write(lid, "*CLS\n").error, 0);
    TcpClient raw(server.simulator.Port());
    raw.Send("BOGUS\n");
    EXPECT_EQ(listener.NextHandle(), "handle-of-link-1");

    // Disabled, the link hears nothing more.
    ASSERT_EQ(client.Write(lid, "*CLS\n").error, 0);
    ASSERT_EQ(client.EnableServiceRequest(lid, false, ""), 0);
    ASSERT_EQ(client.Write(lid, "BOGUS\n").error, 0);
    EXPECT_EQ(listener.NextHandle(300), "");
    EXPECT_EQ(client.DestroyInterruptChannel(), 0);
}

TEST(Vxi11Server, VxiAndRawClientsShareOneCard)
{
    Server server;
    Vxi11Client client(server.port);
    TcpClient raw(server.simulator.Port());
    const int lid = client.Link("gpib0,9,14");
    ASSERT_EQ(client.Write(lid, "ROUT:CLOS (@21)\n").error, 0);
    EXPECT_EQ(raw.Ask("ROUT:CLOS? (@21)"), "1");
    raw.Send("ROUT:OPEN (@21)\n");
    EXPECT_EQ(raw.Ask("*OPC?"), "1");
    EXPECT_EQ(client.Ask(lid, "ROUT:CLOS? (@21)"), "0");

    // While a link holds the lock, the raw socket's changes are refused and change nothing; its
    // queries are answered.
    ASSERT_EQ(client.Lock(lid), 0);
    for (const char* change : {"ROUT:CLOS (@22)", "*RST", "ROUT:OPEN (@21)"}) {
        raw.Send(std::string(change) + "\n");
        EXPECT_EQ(raw.Ask("SYST:ERR?"), "-203,\"Command protected\"") << change;
    }
    ASSERT_EQ(client.Write(lid, "ROUT:CLOS (@21)\n").error, 0);
    EXPECT_EQ(raw.Ask("ROUT:CLOS? (@21,22)"), "1,0");
    ASSERT_EQ(client.Unlock(lid), 0);
    raw.Send("ROUT:CLOS (@22)\n");
    EXPECT_EQ(raw.Ask("ROUT:CLOS? (@21,22)"), "1,1");
}

}  // namespace
