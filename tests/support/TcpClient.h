#pragma once
// A raw TCP client of kvm4410-sim on loopback: sends bytes, reads answer lines, for one test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace simvisa_test {

class TcpClient {
public:
    explicit TcpClient(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot connect: " << std::strerror(errno);
        }
    }
    ~TcpClient() { Close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void Close()
    {
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
    }
    int Socket() const { return m_socket; }
    // Says that nothing more will be sent; the answers may still come.
    void EndSending() { shutdown(m_socket, SHUT_WR); }
    void Send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << std::strerror(errno);
            sent += static_cast<std::size_t>(n);
        }
    }
    // One answer line, without its terminator; empty after 5 s without one.
    std::string Line()
    {
        while (m_buffer.find('\n') == std::string::npos) {
            pollfd entry{m_socket, POLLIN, 0};
            if (poll(&entry, 1, 5000) <= 0) return "";
            char chunk[512];
            const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n <= 0) return "";
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t end = m_buffer.find('\n');
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return line;
    }
    // Whether the server hangs up within 5 s, what it still sends aside.
    bool HungUp()
    {
        while (true) {
            pollfd entry{m_socket, POLLIN, 0};
            if (poll(&entry, 1, 5000) <= 0) return false;
            char chunk[512];
            const ssize_t n = recv(m_socket, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
        }
    }
    // Sends a space (a byte that completes nothing) every interval, so many times; whether the
    // server hangs up meanwhile.
    bool HungUpWhileTrickling(int times, std::chrono::milliseconds interval)
    {
        for (int i = 0; i < times; ++i) {
            if (send(m_socket, " ", 1, MSG_NOSIGNAL) < 0) return true;
            pollfd entry{m_socket, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(interval.count())) > 0) {
                char chunk[512];
                if (recv(m_socket, chunk, sizeof chunk, 0) <= 0) return true;
            }
        }
        return false;
    }
    std::string Ask(const std::string& query)
    {
        Send(query + "\n");
        return Line();
    }

private:
    int m_socket = -1;
    std::string m_buffer;
};

}  // namespace simvisa_test
