#pragma once
// A TCP connection made within a deadline, to the first of a host's addresses that takes it, and
// when none does, why: the VISA status nearest the cause and its words.

#include <chrono>
#include <string>

#include "visa_types.h"

namespace simvisa {

struct Connection {
    enum class Failure { None, Unresolved, Refused, Unreachable, NoAnswer };

    int socket = -1;  // blocking, close-on-exec; -1 when none could be had before the deadline
    Failure failure = Failure::None;
    std::string detail;  // the resolver's or the system's words for the failure

    // VI_ERROR_TMO for no answer, else VI_ERROR_RSRC_NFOUND.
    ViStatus Status() const;
    // "HOST port PORT: the connection is refused", "HOST: the host name does not resolve (...)".
    std::string Reason(const std::string& host, const std::string& port, long long waitedMs) const;
};

Connection ConnectWithin(const std::string& host, const std::string& port,
                         std::chrono::steady_clock::time_point deadline);

// Milliseconds from now to the deadline, at least 0, rounded up.
long long MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace simvisa
