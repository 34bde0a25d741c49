#pragma once
// A connection to an instrument that speaks SCPI over TCP, as a VISA session sees it: writes go
// out whole and at once (no Nagle delay, as VISA's TCPIP resources have it), reads end at the
// termination character that the caller gives, if any, at the caller's count, or at the
// deadline, whatever the instrument sends meanwhile.
//
// In the steady state a message costs one send and its answer one recv: the socket blocks with
// the deadline as its time-out, set again only when the time left changes.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "visa_types.h"

namespace simvisa {

class TcpConnection {
public:
    using Clock = std::chrono::steady_clock;

    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    // How long a connection stays unused before a message checks that the instrument has not
    // hung up meanwhile; one in use learns of a hang-up from its next read.
    static constexpr std::chrono::milliseconds kQuietCheck{1};
    static constexpr std::size_t kPollReplyLimit = 8;
    static constexpr std::size_t kAnswersHeldLimit = 16 * 1024 * 1024;

    // Not IsOpen when the host cannot be reached before the deadline, or when it has hung up
    // already (kvm4410-sim over its client limit: VI_ERROR_RSRC_BUSY); OpenStatus and Failure
    // then say why. Nothing is waited for after the handshake: a refusal that comes later is a
    // lost connection at the first I/O.
    TcpConnection(const std::string& host, const std::string& port, Clock::time_point deadline);
    bool IsOpen() const { return m_socket >= 0; }
    ViStatus OpenStatus() const { return m_openStatus; }
    // One line that names the host and the cause.
    const std::string& Failure() const { return m_failure; }
    int Socket() const { return m_socket; }

    ViStatus Send(std::string_view bytes, Clock::time_point deadline);
    // `termChar` 0 to 255 ends a read after it (VI_SUCCESS_TERM_CHAR); -1: none does.
    ViStatus Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32& returned,
                  Clock::time_point deadline);
    // The device clear of kvm4410-sim (card/DeviceClear.h): sent, then everything before its
    // acknowledgement dropped.
    ViStatus Clear(Clock::time_point deadline);
    // The serial poll of kvm4410-sim (card/SerialPoll.h). `answersWait`: answers came before the
    // status byte and are still there to read. VI_ERROR_IO when what comes cannot be its reply: a
    // reply longer than kPollReplyLimit, or more than kAnswersHeldLimit of answers in front of it.
    ViStatus Poll(ViUInt16& status, bool& answersWait, Clock::time_point deadline);
    // Drops what has been taken from the socket and not yet read.
    void DropReceived() { m_received.clear(); }
    // Drops what waits in the socket itself.
    void DrainSocket();
    // The instrument closed its side while the connection was unused for kQuietCheck or more:
    // nothing sent now would be answered.
    bool HungUpWhileQuiet() const;
    // VI_ATTR_TCPIP_NODELAY and VI_ATTR_TCPIP_KEEPALIVE.
    void SetOptions(bool noDelay, bool keepAlive);

private:
    bool PeerHungUp() const;
    // The socket's time-out for `option` (SO_RCVTIMEO, SO_SNDTIMEO) for what is left until the
    // deadline; false when nothing is.
    bool LimitWait(int option, long long& current, Clock::time_point deadline);
    // Takes what has arrived into m_received, waiting for it until the deadline.
    ViStatus Receive(Clock::time_point deadline);

    int m_socket = -1;
    ViStatus m_openStatus = VI_SUCCESS;
    std::string m_failure;
    bool m_heard = false;          // something has come on this connection
    long long m_receiveWait = -1;  // SO_RCVTIMEO as set, in ms
    long long m_sendWait = -1;     // SO_SNDTIMEO as set, in ms
    Clock::time_point m_used{};    // the last send or receive
    std::string m_received;        // arrived, not yet read
};

}  // namespace simvisa
