#include "net/Connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace simvisa {

namespace {

using Clock = std::chrono::steady_clock;

bool WaitWritable(int fd, Clock::time_point deadline)
{
    while (true) {
        pollfd entry{fd, POLLOUT, 0};
        const int ready = poll(&entry, 1, static_cast<int>(MillisecondsLeft(deadline)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

int ConnectTo(const addrinfo& address, Clock::time_point deadline)
{
    const int fd =
        socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return -1;
    bool connected = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS && WaitWritable(fd, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (!connected || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

long long MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return std::clamp<long long>(left, 0, 1'000'000'000);
}

int ConnectWithin(const std::string& host, const std::string& port, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0) return -1;
    int fd = -1;
    for (addrinfo* address = addresses; address && fd < 0; address = address->ai_next)
        fd = ConnectTo(*address, deadline);
    freeaddrinfo(addresses);
    return fd;
}

}  // namespace simvisa
