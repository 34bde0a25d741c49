#pragma once
// A TCP connection made within a deadline, to the first of a host's addresses that takes it.

#include <chrono>
#include <string>

namespace simvisa {

// A connected socket that blocks, close-on-exec; -1 when none could be had before the deadline.
int ConnectWithin(const std::string& host, const std::string& port,
                  std::chrono::steady_clock::time_point deadline);

// Milliseconds from now to the deadline, at least 0, rounded up.
long long MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace simvisa
