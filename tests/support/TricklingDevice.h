/*
 * Serves its clients from one background thread, which waits in poll on a stop pipe, the listening
 * socket and the connected clients together. The constructor makes the listener and the pipe
 * before it starts the thread, since the thread uses both. The destructor wakes the thread through
 * the pipe and joins it before closing a descriptor. The client list needs no lock, because the
 * destructor reads it only after the join.
 */
#pragma once
// A loopback TCP instrument that never finishes an answer: to every client it sends the same few
// bytes again and again, a pause between, and never a line end. What clients send is read and
// ignored. For tests of reads that must end within their time-out whatever comes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

class TricklingDevice {
public:
    TricklingDevice(std::string bytes, std::chrono::milliseconds pause)
        : m_bytes(std::move(bytes)), m_pause(pause)
    {
        const simvisa_test::LoopbackListener listener = simvisa_test::ListenOnLoopback(4);
        m_listener = listener.socket;
        m_port = static_cast<int>(listener.port);
        // A constructor that throws gets no destructor call, so the listener is closed here by
        // hand.
        if (pipe(m_stop) != 0) {
            close(m_listener);
            throw std::runtime_error("the trickling device has no pipe to stop it by");
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~TricklingDevice()
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(m_stop[1], &byte, 1);
        m_thread.join();
        for (int client : m_clients) close(client);
        close(m_listener);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    TricklingDevice(const TricklingDevice&) = delete;
    TricklingDevice& operator=(const TricklingDevice&) = delete;

    std::string Socket() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        while (true) {
            std::vector<pollfd> entries = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (int client : m_clients) entries.push_back({client, POLLIN, 0});
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on zero waits. An
            // overdue time is raised to 0, since a negative wait would make poll block without
            // limit.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            poll(entries.data(), entries.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
            if (entries[0].revents) return;
            if (entries[1].revents & POLLIN) {
                // Non-blocking, so a client that stops reading cannot hold up the thread in send,
                // nor the destructor's join.
                const int client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client >= 0) m_clients.push_back(client);
            }
            // Clients start at index 2, after the pipe and the listener. The loop walks the polled
            // copy, so erasing from m_clients is harmless here, and a client accepted just now
            // waits for the next pass.
            for (std::size_t i = 2; i < entries.size(); ++i) {
                char ignored[512];
                if (entries[i].revents == 0) continue;
                const ssize_t got = recv(entries[i].fd, ignored, sizeof ignored, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    close(entries[i].fd);
                    std::erase(m_clients, entries[i].fd);
                }
            }
            if (std::chrono::steady_clock::now() < next) continue;
            // Counted from the due time, not from now, so a late pass does not shift the later
            // ones.
            next += m_pause;
            for (int client : m_clients) send(client, m_bytes.data(), m_bytes.size(), MSG_NOSIGNAL);
        }
    }

    std::string m_bytes;
    std::chrono::milliseconds m_pause;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::vector<int> m_clients;
    std::thread m_thread;
};
