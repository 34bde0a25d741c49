/*
 * Carries a session's reads and writes over one TCP connection that it reaches through m_socket.
 * Each operation fixes its deadline once, calls Reach to have a usable connection, and passes the
 * connection's result through Checked, so that a broken connection is let go and the next
 * operation makes a new one. The status poll, clear and trigger exist only as text commands, sent
 * when the session's protocol is VI_PROT_4882_STRS.
 */
#include "socket/ScpiSocketInstrument.h"

#include <cctype>
#include <charconv>

namespace simvisa {

ViStatus ScpiSocketInstrument::Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                     ViUInt32& written)
{
    const Clock::time_point deadline = settings.Deadline();
    if (const ViStatus reached = m_socket.Reach(deadline, true); reached < 0) return reached;
    const ViStatus sent = m_socket.Checked(
        m_socket.Connection().Send(std::string_view(reinterpret_cast<const char*>(buffer), count), deadline));
    // Send takes the whole buffer or fails, so success means that all `count` bytes went.
    if (sent >= 0) written = count;
    return sent;
}

ViStatus ScpiSocketInstrument::Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                                    ViUInt32& read)
{
    const Clock::time_point deadline = settings.Deadline();
    // Not sending, so a peer that has closed its side does not force a new connection: bytes it
    // sent before may still be there to read.
    if (const ViStatus reached = m_socket.Reach(deadline, false); reached < 0) return reached;
    const int termChar = settings.termCharEnabled ? settings.termChar : -1;
    return m_socket.Checked(m_socket.Connection().Read(buffer, count, termChar, read, deadline));
}

ViStatus ScpiSocketInstrument::SendStrsCommand(std::string_view command, const IoSettings& settings,
                                               Clock::time_point deadline)
{
    if (const ViStatus reached = m_socket.Reach(deadline, true); reached < 0) return reached;
    return m_socket.Checked(
        m_socket.Connection().Send(std::string(command) + static_cast<char>(settings.termChar), deadline));
}

ViStatus ScpiSocketInstrument::ReadStatusByte(const IoSettings& settings, ViUInt16& status)
{
    if (settings.ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_NSUP_OPER;
    const Clock::time_point deadline = settings.Deadline();
    // The command and its answer share one deadline, so a slow send leaves less time for the read.
    if (const ViStatus sent = SendStrsCommand("*STB?", settings, deadline); sent < 0) return sent;
    unsigned char answer[32];
    ViUInt32 count = 0;
    const ViStatus read = m_socket.Checked(
        m_socket.Connection().Read(answer, sizeof answer, settings.termChar, count, deadline));
    if (read < 0) return read;
    std::string_view text(reinterpret_cast<const char*>(answer), count);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    unsigned value = 0;
    // from_chars skips no white space and stops at the first character that is no digit, hence the
    // trimming before and the check of `end` after: " 16\r\n" gives 16, while "16 V", "256" and an
    // empty answer are errors.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255)
        return VI_ERROR_IO;
    status = static_cast<ViUInt16>(value);
    return VI_SUCCESS;
}

ViStatus ScpiSocketInstrument::Clear(const IoSettings& settings)
{
    // Both stores are emptied, the bytes already taken from the socket and those still in it,
    // before *CLS goes out.
    Flush(VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    if (settings.ioProtocol != VI_PROT_4882_STRS) return VI_SUCCESS;
    return SendStrsCommand("*CLS", settings, settings.Deadline());
}

// Answers come in as they are sent: both read flushes drop what has come.
ViStatus ScpiSocketInstrument::Flush(ViUInt16 mask)
{
    // A lost connection took its bytes with it, and a flush does not make a new one.
    if (!m_socket.Connected()) return VI_SUCCESS;
    if (mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) m_socket.Connection().DropReceived();
    if (mask & (VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) m_socket.Connection().DrainSocket();
    return VI_SUCCESS;
}

ViStatus ScpiSocketInstrument::Trigger(const IoSettings& settings)
{
    if (settings.ioProtocol != VI_PROT_4882_STRS) return VI_ERROR_NSUP_OPER;
    return SendStrsCommand("*TRG", settings, settings.Deadline());
}

}  // namespace simvisa
