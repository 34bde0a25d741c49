#pragma once
// A connection to an instrument that speaks SCPI over TCP, as a VISA session sees it: writes go
// out whole, reads end at the answer's terminator ('\n'), at the caller's count, or at the
// deadline.

#include <chrono>
#include <string>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // Null-like (not IsOpen) when the host cannot be reached before the deadline.
    TcpConnection(const std::string& host, const std::string& port, Clock::time_point deadline);
    bool IsOpen() const { return m_socket >= 0; }

    ViStatus Send(std::string_view bytes, Clock::time_point deadline);
    ViStatus Read(unsigned char* buffer, ViUInt32 count, ViUInt32& returned, Clock::time_point deadline);
    // Drops what has arrived and not yet been read.
    void Discard();

private:
    bool Wait(short events, Clock::time_point deadline);

    int m_socket = -1;
    std::string m_received;  // arrived, not yet read
};

}  // namespace simvisa
