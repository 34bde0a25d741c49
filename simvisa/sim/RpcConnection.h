#pragma once
// One TCP connection of ONC RPC calls, served one after the other. The records come in whole, up
// to kMaxRecord bytes, into a buffer of the connection's own, and are decoded there with XDR (the
// server's own routines bound what they take); the replies go out through libtirpc's record
// stream. A connection costs this object and its thread, whatever its peer sends.
//
// The connection ends when the peer closes it (or the server shuts it down), when it sends
// something that is no call, or at the idle limit (IdleLimit.h): a connection that has not yet
// earned its place (KeepPlace) goes when the limit has passed since it connected, one that has
// when a record it started is still incomplete after the limit; quiet between calls, it stays.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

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
    // The longest record taken in: a call's header with the largest credentials, and more than the
    // largest arguments the server's routines take. The rest of a longer record is read and
    // dropped, and its call's arguments do not decode.
    static constexpr std::size_t kMaxRecord = 8192;

    // An idle limit of zero waits for ever.
    RpcConnection(int socket, std::chrono::milliseconds idleLimit);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Reads the next call's record and its header; false when the connection ends (Ended says why).
    bool NextCall();
    rpcprog_t Program() const { return m_call.rm_call.cb_prog; }
    rpcvers_t Version() const { return m_call.rm_call.cb_vers; }
    rpcproc_t Procedure() const { return m_call.rm_call.cb_proc; }

    // The call's arguments, decoded by the routine for their type; Free gives back what decoding
    // allocated. Those of a record longer than kMaxRecord never decode.
    template <typename Arguments>
    bool Decode(bool_t (*routine)(XDR*, Arguments*), Arguments* arguments)
    {
        return !m_overlong && routine(&m_arguments, arguments) != 0;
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

    // The peer has done what a client does (made a link): the connection keeps its place, however
    // quiet, from now on.
    void KeepPlace() { m_keepsPlace = true; }
    End Ended() const { return m_end; }

private:
    using Clock = IdleLimit::Clock;
    // Bytes of the stream into `into`, or dropped when it is null; false when the connection ends.
    bool Take(char* into, std::size_t length);
    bool Fill();
    bool ReadRecord();
    static int WriteAll(void* self, void* buffer, int length);
    bool Send(accept_stat status, xdrproc_t routine, void* result);

    int m_socket;
    IdleLimit m_idle;
    const Clock::time_point m_connected = Clock::now();
    std::optional<Clock::time_point> m_recordStarted;  // the first byte of a record not yet whole
    bool m_keepsPlace = false;
    std::array<char, 4096> m_input{};
    std::size_t m_inputStart = 0;
    std::size_t m_inputEnd = 0;
    // Words, so that XDR reads them aligned.
    std::array<std::uint32_t, kMaxRecord / 4> m_record{};
    std::size_t m_recordLength = 0;
    bool m_overlong = false;
    XDR m_arguments{};
    XDR m_output{};
    rpc_msg m_call{};
    char m_credentials[2 * MAX_AUTH_BYTES] = {};
    End m_end = End::Open;
};

}  // namespace kvm4410
