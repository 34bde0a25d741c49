#pragma once
// ONC RPC records written and read byte by byte, for tests that play a peer which sends what
// libtirpc never would: lengths that lie, fragments of odd sizes, replies of the wrong call.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simvisa_test {

// XDR's words, appended in order.
class XdrWriter {
public:
    XdrWriter& Word(std::uint32_t value)
    {
        const std::uint32_t wire = htonl(value);
        m_bytes.append(reinterpret_cast<const char*>(&wire), 4);
        return *this;
    }
    // A counted opaque or string: its length (which may lie), then the bytes padded to a word.
    XdrWriter& Opaque(const std::string& bytes, std::optional<std::uint32_t> claimed = std::nullopt)
    {
        Word(claimed.value_or(static_cast<std::uint32_t>(bytes.size())));
        m_bytes += bytes;
        m_bytes.append((4 - bytes.size() % 4) % 4, '\0');
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// A call's message (no record mark): AUTH_NONE credentials and verifier.
inline std::string CallMessage(std::uint32_t xid, std::uint32_t program, std::uint32_t version,
                               std::uint32_t procedure, const std::string& arguments)
{
    XdrWriter call;
    call.Word(xid).Word(0).Word(2).Word(program).Word(version).Word(procedure).Word(0).Word(0).Word(0).Word(
        0);
    return call.Bytes() + arguments;
}

// The message as one record, or cut into fragments of the sizes given (the rest in the last).
inline std::string Record(const std::string& message, const std::vector<std::size_t>& fragments = {})
{
    std::string record;
    std::size_t at = 0;
    for (std::size_t i = 0; i <= fragments.size(); ++i) {
        const bool last = i == fragments.size();
        const std::size_t length = last ? message.size() - at : fragments[i];
        XdrWriter mark;
        mark.Word(static_cast<std::uint32_t>(length) | (last ? 0x80000000u : 0u));
        record += mark.Bytes() + message.substr(at, length);
        at += length;
    }
    return record;
}

// Reads whole records from a socket, within a wait for each.
class RecordReader {
public:
    explicit RecordReader(int socket) : m_socket(socket) {}

    // The next record's message; nullopt when none comes within the wait or the peer closes.
    std::optional<std::string> Next(int waitMs = 5000)
    {
        std::string message;
        for (bool last = false; !last;) {
            std::string mark;
            if (!Receive(mark, 4, waitMs)) return std::nullopt;
            std::uint32_t word = 0;
            mark.copy(reinterpret_cast<char*>(&word), 4);
            word = ntohl(word);
            last = (word & 0x80000000u) != 0;
            std::string fragment;
            if (!Receive(fragment, word & 0x7fffffffu, waitMs)) return std::nullopt;
            message += fragment;
        }
        return message;
    }

private:
    bool Receive(std::string& into, std::size_t size, int waitMs)
    {
        while (into.size() < size) {
            pollfd entry{m_socket, POLLIN, 0};
            if (poll(&entry, 1, waitMs) != 1) return false;
            char chunk[4096];
            const ssize_t got = recv(m_socket, chunk, std::min(sizeof chunk, size - into.size()), 0);
            if (got <= 0) return false;
            into.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    int m_socket;
};

// The words of a message, read in order; 0 past its end.
class XdrReader {
public:
    explicit XdrReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::uint32_t Word()
    {
        std::uint32_t word = 0;
        if (m_at + 4 <= m_bytes.size()) m_bytes.copy(reinterpret_cast<char*>(&word), 4, m_at);
        m_at += 4;
        return ntohl(word);
    }
    void Skip(std::size_t bytes) { m_at += (bytes + 3) / 4 * 4; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
};

// An accepted reply as a server sends it: xid, accept_stat, and the words of the result.
struct Reply {
    std::uint32_t xid = 0;
    std::uint32_t acceptStat = ~0u;
    XdrReader result{""};
};
inline std::optional<Reply> ParseReply(const std::string& message)
{
    XdrReader reader(message);
    Reply reply;
    reply.xid = reader.Word();
    if (reader.Word() != 1 || reader.Word() != 0) return std::nullopt;  // REPLY, MSG_ACCEPTED
    reader.Word();                                                      // verifier's flavour
    reader.Skip(reader.Word());
    reply.acceptStat = reader.Word();
    reply.result = reader;
    return reply;
}

}  // namespace simvisa_test
