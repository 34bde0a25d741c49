#pragma once
// One TCP connection of ONC RPC calls, served one after the other: libtirpc's record stream
// (xdrrec) does the framing and its XDR routines the encoding; this class waits for the bytes,
// for a bounded time (IdleLimit.h), and sends the replies.
//
// The connection ends when the peer closes it (or the server shuts it down), when it sends
// something that is no call, or when no call is completed for the idle limit: bytes that never
// make a call keep no one's place.

#include <chrono>
#include <string>

#include "IdleLimit.h"
#include "vxi11.h"

namespace kvm4410 {

// libtirpc's xdr_void as the routine type its calls take (void (*)() converts to any).
inline xdrproc_t XdrVoid()
{
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
}

class RpcConnection {
public:
    enum class End { Open, Closed, Idle, Garbage };

    // An idle limit of zero waits for ever.
    RpcConnection(int socket, std::chrono::milliseconds idleLimit);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Reads the next call's header; false when the connection ends (Ended says why).
    bool NextCall();
    rpcprog_t Program() const { return m_call.rm_call.cb_prog; }
    rpcvers_t Version() const { return m_call.rm_call.cb_vers; }
    rpcproc_t Procedure() const { return m_call.rm_call.cb_proc; }

    // The call's arguments, decoded by the routine rpcgen made for their type; Free gives back what
    // decoding allocated.
    template <typename Arguments>
    bool Decode(bool_t (*routine)(XDR*, Arguments*), Arguments* arguments)
    {
        return routine(&m_xdr, arguments) != 0;
    }
    template <typename Arguments>
    static void Free(bool_t (*routine)(XDR*, Arguments*), Arguments* arguments)
    {
        xdr_free(reinterpret_cast<xdrproc_t>(routine), reinterpret_cast<char*>(arguments));
    }

    // The call succeeded with this result: sends it, and the call is complete.
    template <typename Result>
    bool Reply(bool_t (*routine)(XDR*, Result*), Result* result)
    {
        return Send(SUCCESS, reinterpret_cast<xdrproc_t>(routine), result);
    }
    // A call with no result (the null procedure).
    bool ReplyVoid() { return Send(SUCCESS, XdrVoid(), nullptr); }
    // The call is refused: PROG_UNAVAIL, PROG_MISMATCH (version 1 only is served), PROC_UNAVAIL or
    // GARBAGE_ARGS.
    bool Refuse(accept_stat why) { return Send(why, nullptr, nullptr); }

    End Ended() const { return m_end; }

private:
    using Clock = IdleLimit::Clock;
    static int ReadSome(void* self, void* buffer, int length);
    static int WriteAll(void* self, void* buffer, int length);
    bool Send(accept_stat status, xdrproc_t routine, void* result);

    int m_socket;
    IdleLimit m_idle;
    Clock::time_point m_lastCall = Clock::now();
    XDR m_xdr{};
    rpc_msg m_call{};
    char m_credentials[2 * MAX_AUTH_BYTES] = {};
    End m_end = End::Open;
};

}  // namespace kvm4410
