#pragma once
// The client's side of VXI-11's interrupt channel: one RPC server per process, on a port of the
// system's choice, on which devices call device_intr_srq when they request service. Each session
// that wants service requests gets a token, the handle its link gives device_enable_srq; a call
// with that handle runs the session's sink on the channel's thread (its handlers run there). Part
// of libsimvisa_vxi11.so.
//
// Whatever devices send, it holds its bounds: a handle of at most 40 bytes (device_enable_srq's),
// a record of at most 1 KiB (a longer one ends its connection), at most 64 connections at once
// (one more is hung up on).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace simvisa {

class InterruptChannel {
public:
    static InterruptChannel& Instance();

    // The port it serves on, started at the first call; 0 when it cannot serve.
    unsigned Port();
    // A new token for `sink`, and its end.
    std::uint32_t Register(std::function<void()> sink);
    void Unregister(std::uint32_t token);
    // A device called with this token's handle.
    void Requested(std::uint32_t token);

private:
    InterruptChannel() = default;
    void Serve();

    std::mutex m_mutex;
    std::map<std::uint32_t, std::function<void()>> m_sinks;
    std::uint32_t m_nextToken = 1;
    bool m_started = false;
    int m_listener = -1;
    unsigned m_port = 0;
};

}  // namespace simvisa
