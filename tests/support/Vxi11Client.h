/*
 * Wraps the generated RPC stubs so that a test makes a VXI-11 call in one line and gets the reply
 * or its error code. A call method packs its arguments, starts with an error of -1 and passes the
 * stub's result to Check, which keeps it for Status(). So -1 means that no valid reply came, while
 * other codes are the server's own. The calls need a connection: a failed one is reported as a
 * test failure and leaves the handle null.
 */
#pragma once
// A VXI-11 client of kvm4410-sim for one test, on rpcgen's client stubs over libtirpc: a core
// channel connection (its own TCP connection, any number of links) and the abort channel.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "vxi11.h"

namespace simvisa_test {

// The VXI-11 port that kvm4410-sim printed on the line after the first.
inline int Vxi11Port(const std::string& line)
{
    const std::string marker = "serving VXI-11 on 127.0.0.1:";
    const std::size_t at = line.find(marker);
    return at == std::string::npos ? 0 : std::stoi(line.substr(at + marker.size()));
}

class Vxi11Client {
public:
    // In milliseconds, and well under the RPC time-out set in the constructor, so that the
    // server's own time-out answer arrives before the client gives up.
    static constexpr unsigned kIoTimeout = 2000;

    Vxi11Client(int port, unsigned long program = DEVICE_CORE, unsigned long version = DEVICE_CORE_VERSION)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // RPC_ANYSOCK lets the RPC library open the socket, which clnt_destroy then closes too.
        // With a port given, it connects there without asking a port mapper, and a version the
        // server lacks shows up at the first call.
        int socket = RPC_ANYSOCK;
        m_client = clnttcp_create(&address, program, version, &socket, 0, 0);
        if (!m_client) {
            ADD_FAILURE() << "cannot connect to port " << port;
            return;
        }
        // Longer than any wait a test asks of the server.
        timeval timeout{15, 0};
        // A time-out set on the handle takes the place of the one the stubs pass with each call.
        clnt_control(m_client, CLSET_TIMEOUT, reinterpret_cast<char*>(&timeout));
    }
    ~Vxi11Client() { Close(); }
    Vxi11Client(const Vxi11Client&) = delete;
    Vxi11Client& operator=(const Vxi11Client&) = delete;

    // Drops the connection, as a client that goes away does.
    void Close()
    {
        // Cleared after the destroy, so that the destructor can follow a Close made by the test.
        if (m_client) clnt_destroy(m_client);
        m_client = nullptr;
    }
    CLIENT* Handle() const { return m_client; }
    bool Connected() const { return m_client != nullptr; }

    Create_LinkResp CreateLink(const std::string& device, bool lock = false, unsigned lockTimeout = 0)
    {
        // The parameter struct wants a writable char pointer, hence the copy, which lives until
        // the call is over.
        std::string name = device;
        Create_LinkParms parms{17, lock, lockTimeout, name.data()};
        Create_LinkResp reply{-1, 0, 0, 0};
        Check(create_link_1(&parms, &reply, m_client));
        return reply;
    }
    // The link of a device name that must be accepted.
    int Link(const std::string& device = "inst0")
    {
        const Create_LinkResp reply = CreateLink(device);
        EXPECT_EQ(reply.error, 0) << device;
        return reply.lid;
    }
    int DestroyLink(int lid)
    {
        Device_Error reply{-1};
        Check(destroy_link_1(&lid, &reply, m_client));
        return reply.error;
    }
    // The reply's size may be less than what was passed: the server can take a part, and sending
    // the rest is up to the caller.
    Device_WriteResp Write(int lid, std::string data, int flags = VXI11_FLAG_END, unsigned lockTimeout = 0)
    {
        Device_WriteParms parms{
            lid, kIoTimeout, lockTimeout, flags, {static_cast<u_int>(data.size()), data.data()}};
        Device_WriteResp reply{-1, 0};
        Check(device_write_1(&parms, &reply, m_client));
        return reply;
    }
    struct Read {
        int error = -1;
        int reason = 0;
        std::string data;
    };
    Read ReadAnswer(int lid, unsigned requestSize = 1024, unsigned ioTimeout = kIoTimeout, int flags = 0,
                    int termChar = 0, unsigned lockTimeout = 0)
    {
        Device_ReadParms parms{lid, requestSize, ioTimeout, lockTimeout, flags, termChar};
        // Must be zeroed: XDR allocates the data buffer when it finds a null pointer and would
        // write through any other.
        Device_ReadResp reply{};
        Read result;
        if (Check(device_read_1(&parms, &reply, m_client))) {
            // Copied by length, so zero bytes survive, and before xdr_free gives the decoded
            // buffer back.
            result = {reply.error, reply.reason, std::string(reply.data.data_val, reply.data.data_len)};
            xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&reply));
        }
        return result;
    }
    // A whole answer, without its line feed; the error code if the write or the read fails.
    std::string Ask(int lid, const std::string& message)
    {
        // A refusal with code 4 comes back as "error 4", a lost connection as "error -1", so a
        // test can compare either with an answer.
        if (const int error = Write(lid, message + "\n").error) return "error " + std::to_string(error);
        const Read read = ReadAnswer(lid);
        if (read.error) return "error " + std::to_string(read.error);
        // Without a line feed find gives npos, and substr then returns the whole answer.
        return read.data.substr(0, read.data.find('\n'));
    }
    Device_ReadStbResp ReadStatusByte(int lid, int flags = 0, unsigned lockTimeout = 0)
    {
        Device_GenericParms parms{lid, flags, lockTimeout, kIoTimeout};
        Device_ReadStbResp reply{-1, 0};
        Check(device_readstb_1(&parms, &reply, m_client));
        return reply;
    }
    // device_trigger, _clear, _remote or _local (rpcgen's stub).
    int Generic(enum clnt_stat (*call)(Device_GenericParms*, Device_Error*, CLIENT*), int lid, int flags = 0,
                unsigned lockTimeout = 0)
    {
        Device_GenericParms parms{lid, flags, lockTimeout, kIoTimeout};
        Device_Error reply{-1};
        Check(call(&parms, &reply, m_client));
        return reply.error;
    }
    int Lock(int lid, int flags = 0, unsigned lockTimeout = 0)
    {
        Device_LockParms parms{lid, flags, lockTimeout};
        Device_Error reply{-1};
        Check(device_lock_1(&parms, &reply, m_client));
        return reply.error;
    }
    int Unlock(int lid)
    {
        Device_Error reply{-1};
        Check(device_unlock_1(&lid, &reply, m_client));
        return reply.error;
    }
    int EnableServiceRequest(int lid, bool enable, std::string handle)
    {
        Device_EnableSrqParms parms{lid, enable, {static_cast<u_int>(handle.size()), handle.data()}};
        Device_Error reply{-1};
        Check(device_enable_srq_1(&parms, &reply, m_client));
        return reply.error;
    }
    int CreateInterruptChannel(unsigned port, int family = DEVICE_TCP)
    {
        // The address goes in host byte order, unlike the one in the constructor, because XDR
        // encodes it as a plain integer.
        Device_RemoteFunc parms{INADDR_LOOPBACK, port, DEVICE_INTR, DEVICE_INTR_VERSION,
                                static_cast<Device_AddrFamily>(family)};
        Device_Error reply{-1};
        Check(create_intr_chan_1(&parms, &reply, m_client));
        return reply.error;
    }
    int DestroyInterruptChannel()
    {
        Device_Error reply{-1};
        Check(destroy_intr_chan_1(nullptr, &reply, m_client));
        return reply.error;
    }
    // On an abort channel's client.
    int Abort(int lid)
    {
        Device_Error reply{-1};
        Check(device_abort_1(&lid, &reply, m_client));
        return reply.error;
    }

    // The status of the last call: RPC_SUCCESS, or why the call failed.
    enum clnt_stat Status() const { return m_status; }

private:
    bool Check(enum clnt_stat status)
    {
        m_status = status;
        return status == RPC_SUCCESS;
    }

    CLIENT* m_client = nullptr;
    enum clnt_stat m_status = RPC_SUCCESS;
};

}  // namespace simvisa_test
