#pragma once
// A fuzz target's peer on one end of a socket pair: it sends the input's bytes and then says that
// it has sent its last, while it reads and drops whatever the code under test answers, until
// that code closes its end. Runs on a thread of its own, joined by the destructor.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>
#include <thread>

class PeerBytes {
public:
    // `ours` is the end for the code under test.
    explicit PeerBytes(std::string_view bytes) : m_bytes(bytes)
    {
        int ends[2] = {-1, -1};
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        m_ours = ends[0];
        m_peer = ends[1];
        m_thread = std::thread([this] { Run(); });
    }
    ~PeerBytes()
    {
        CloseOurs();
        m_thread.join();
        close(m_peer);
    }
    PeerBytes(const PeerBytes&) = delete;
    PeerBytes& operator=(const PeerBytes&) = delete;

    int Ours() const { return m_ours; }
    // The code under test is done with its end.
    void CloseOurs()
    {
        if (m_ours >= 0) close(m_ours);
        m_ours = -1;
    }

private:
    void Run()
    {
        std::size_t sent = 0;
        if (m_bytes.empty()) shutdown(m_peer, SHUT_WR);
        while (true) {
            pollfd entry{m_peer, static_cast<short>(POLLIN | (sent < m_bytes.size() ? POLLOUT : 0)), 0};
            if (poll(&entry, 1, -1) < 0) continue;
            if (entry.revents & POLLIN) {
                char answer[4096];
                if (recv(m_peer, answer, sizeof answer, 0) <= 0) return;
            } else if (entry.revents & (POLLHUP | POLLERR)) {
                return;
            }
            if (sent < m_bytes.size() && (entry.revents & POLLOUT)) {
                const ssize_t n = send(m_peer, m_bytes.data() + sent, m_bytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0) sent += static_cast<std::size_t>(n);
                if (n < 0 || sent == m_bytes.size()) shutdown(m_peer, SHUT_WR);
            }
        }
    }

    std::string_view m_bytes;
    int m_ours = -1;
    int m_peer = -1;
    std::thread m_thread;
};
