#pragma once
// An ONC RPC client on a connected TCP socket, one call at a time, each call bounded by its
// deadline whatever the server sends: replies to other calls are dropped, a reply longer than the
// call allows is read no further than that (its rest dropped as it comes) and not decoded, and
// what a reply claims never decides what is allocated. Part of libsimvisa_vxi11.so.

#include <rpc/rpc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simvisa {

class RpcClient {
public:
    using Clock = std::chrono::steady_clock;
    enum class Outcome {
        Done,      // the result is decoded
        TimedOut,  // no whole reply by the deadline: the stream is out of step
        Lost,      // the connection failed or closed
        Refused,   // the server did not accept the call (no such program, procedure, or garbage)
        Broken,    // the reply breaks the protocol: longer than allowed, or its result does not decode
    };
    // What a reply's header takes at most, its verifier included, beside the result.
    static constexpr std::size_t kReplyHeader = 24 + MAX_AUTH_BYTES;

    // The socket stays the caller's.
    RpcClient(int socket, std::uint32_t program, std::uint32_t version);

    // The result is decoded by `decode` from a reply of at most kReplyHeader + `maxResult` bytes.
    template <typename Arguments, typename Result>
    Outcome Call(std::uint32_t procedure, bool_t (*encode)(XDR*, Arguments*), Arguments* arguments,
                 bool_t (*decode)(XDR*, Result*), Result* result, std::size_t maxResult,
                 Clock::time_point deadline)
    {
        XDR xdr;
        const std::uint32_t xid =
            Begin(procedure, xdr_sizeof(reinterpret_cast<xdrproc_t>(encode), arguments), xdr);
        const bool encoded = encode(&xdr, arguments);
        xdr_destroy(&xdr);
        if (!encoded) return Outcome::Broken;
        const Outcome exchanged = Exchange(xid, maxResult, deadline, xdr);
        if (exchanged != Outcome::Done) return exchanged;
        const bool decoded = decode(&xdr, result);
        xdr_destroy(&xdr);
        return decoded ? Outcome::Done : Outcome::Broken;
    }

    // Whether the server has sent anything, or hung up, since the last reply: with no call in
    // flight nothing is owed, so the stream cannot be trusted any more.
    bool StrayInput() const;

private:
    // The call's record, its header encoded: `xdr` takes the arguments next.
    std::uint32_t Begin(std::uint32_t procedure, u_int argumentsSize, XDR& xdr);
    // Sends the call, and reads until its reply comes: on Done `xdr` is at the reply's result.
    Outcome Exchange(std::uint32_t xid, std::size_t maxResult, Clock::time_point deadline, XDR& xdr);
    bool SendAll(const char* bytes, std::size_t length, Clock::time_point deadline, Outcome& failure);
    // Bytes of the stream into `into`, or dropped when it is null.
    bool Take(char* into, std::size_t length, Clock::time_point deadline, Outcome& failure);
    // The next whole record, its first `limit` bytes kept; `overlong` when it had more.
    bool ReadRecord(std::size_t limit, bool& overlong, Clock::time_point deadline, Outcome& failure);

    int m_socket;
    std::uint32_t m_program;
    std::uint32_t m_version;
    std::uint32_t m_xid;
    std::vector<std::uint32_t> m_call;  // the record mark and the call, in words
    std::size_t m_callLength = 0;
    std::vector<std::uint32_t> m_record;  // words, so that XDR reads them aligned
    std::size_t m_recordLength = 0;
    char m_input[4096] = {};
    std::size_t m_inputStart = 0;
    std::size_t m_inputEnd = 0;
};

}  // namespace simvisa
