#pragma once
// A listening TCP socket on the loopback address and a port the kernel picks, for the tests'
// stand-in instruments and servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace simvisa_test {

struct LoopbackListener {
    int socket = -1;
    unsigned port = 0;
};

// Throws std::runtime_error when the socket cannot listen.
inline LoopbackListener ListenOnLoopback(int backlog)
{
    LoopbackListener listener;
    listener.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener.socket < 0 || bind(listener.socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener.socket, backlog) != 0 ||
        getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener.socket >= 0) close(listener.socket);
        throw std::runtime_error("no loopback port to listen on");
    }
    listener.port = ntohs(address.sin_port);
    return listener;
}

}  // namespace simvisa_test
