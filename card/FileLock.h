#pragma once
// An exclusive advisory lock (flock) on a lock file that processes sharing a file agree on, held while the
// object lives. The wait is bounded: a holder that hangs (stopped, or stuck on a slow disk) makes
// the others fail in time instead of waiting for ever.
//
// flock belongs to the open file, not to the process, so two holders in one process exclude
// each other as two processes do.

#include <chrono>
#include <string>

namespace kvm4410 {

class FileLock {
public:
    using Clock = std::chrono::steady_clock;

    // Creates the lock file when it is missing and waits for the lock until the deadline.
    FileLock(const std::string& path, Clock::time_point deadline);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Why it is not held: the lock file's name and the reason.
    const std::string& Failure() const { return m_failure; }

private:
    int m_fd = -1;
    std::string m_failure;
};

}  // namespace kvm4410
