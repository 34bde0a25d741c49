/*
 * Resolves a host, then tries its addresses in turn with non-blocking connects until one succeeds.
 * The addresses share one deadline, so time spent on one is gone for the next. The errno of the
 * last attempt is sorted into a Failure, from which the status and the message are derived. The
 * caller owns the socket that comes back and has to close it.
 */
#include "net/Connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace simvisa {

namespace {

using Clock = std::chrono::steady_clock;

// 0 when the socket is writable (connected or failed) before the deadline, else ETIMEDOUT or the
// poll's error.
int WaitWritable(int fd, Clock::time_point deadline)
{
    while (true) {
        pollfd entry{fd, POLLOUT, 0};
        // The time left is computed anew on each pass, so signals that interrupt the poll do not
        // lengthen the wait.
        const int ready = poll(&entry, 1, static_cast<int>(MillisecondsLeft(deadline)));
        if (ready > 0) return 0;
        if (ready == 0) return ETIMEDOUT;
        if (errno != EINTR) return errno;
    }
}

// The socket, or -1 with the connect's error in `error`.
int ConnectTo(const addrinfo& address, Clock::time_point deadline, int& error)
{
    const int fd =
        socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        error = WaitWritable(fd, deadline);
        socklen_t length = sizeof error;
        // Writable only means that the connect has ended. SO_ERROR tells how: it overwrites
        // `error` with 0 on success or with the errno of the failure.
        if (error == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode served only the timed connect, and callers are promised a blocking socket.
    if (error == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    if (error != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

Connection::Failure FailureOf(int error)
{
    switch (error) {
        case ECONNREFUSED:
            return Connection::Failure::Refused;
        // Both the deadline passing in WaitWritable and the system's own connect timeout arrive
        // here as ETIMEDOUT.
        case ETIMEDOUT:
            return Connection::Failure::NoAnswer;
        default:
            return Connection::Failure::Unreachable;
    }
}

}  // namespace

long long MillisecondsLeft(Clock::time_point deadline)
{
    // Rounding down would turn the last 0.4 ms into 0 and end a poll early; rounding up makes it
    // 1. The upper bound keeps the value within the int that poll takes.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::clamp<long long>(left, 0, 1'000'000'000);
}

// Meaningful only after a failure: with Failure::None it also gives VI_ERROR_RSRC_NFOUND, so check
// the socket first.
ViStatus Connection::Status() const
{
    return failure == Failure::NoAnswer ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
}

std::string Connection::Reason(const std::string& host, const std::string& port, long long waitedMs) const
{
    const std::string where = host + " port " + port + ": ";
    switch (failure) {
        case Failure::None:
            break;
        case Failure::Unresolved:
            return host + ": the host name does not resolve (" + detail + ")";
        case Failure::Refused:
            return where + "the connection is refused";
        case Failure::Unreachable:
            return where + "cannot be reached (" + detail + ")";
        case Failure::NoAnswer:
            return where + "no answer within " + std::to_string(waitedMs) + " ms";
    }
    return where + "connected";
}

Connection ConnectWithin(const std::string& host, const std::string& port, Clock::time_point deadline)
{
    Connection result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses); resolved != 0) {
        result.failure = Connection::Failure::Unresolved;
        // EAI_SYSTEM means that the cause is in errno; other codes have the resolver's own words.
        result.detail = resolved == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolved);
        return result;
    }
    // The last address's failure is the one told: each address is tried until one connects.
    int error = 0;
    for (addrinfo* address = addresses; address && result.socket < 0; address = address->ai_next)
        result.socket = ConnectTo(*address, deadline, error);
    freeaddrinfo(addresses);
    if (result.socket < 0) {
        result.failure = FailureOf(error);
        result.detail = std::strerror(error);
    }
    return result;
}

}  // namespace simvisa
