/*
 * Formats a connected socket's remote end as numeric text without any name lookup, and gives an
 * empty string if either system call fails.
 */
#include "net/PeerAddress.h"

#include <netdb.h>
#include <sys/socket.h>

namespace simvisa {

std::string PeerAddress(int socket)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    char host[NI_MAXHOST] = "";
    char port[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    const std::string address = host;
    // Brackets keep an IPv6 address's own colons apart from the one before the port.
    return (peer.ss_family == AF_INET6 ? "[" + address + "]" : address) + ":" + port;
}

}  // namespace simvisa
