#include "socket/SimulatorSocketInstrument.h"

#include <algorithm>

namespace simvisa {

namespace {

constexpr int kMessageAvailable = 0x10;  // the status byte's MAV bit

}  // namespace

SimulatorSocketInstrument::SimulatorSocketInstrument(std::shared_ptr<const Resource> resource)
    : MessageInstrument(std::move(resource)), m_socket(m_resource->host, m_resource->port)
{
}

ViStatus SimulatorSocketInstrument::Open(const IoSettings& settings, std::string& failure)
{
    m_answersFrom = {};
    return m_socket.Open(settings, failure);
}

ViStatus SimulatorSocketInstrument::Reach(Clock::time_point deadline, bool sending)
{
    if (!m_socket.Usable(sending)) m_answersFrom = {};
    return m_socket.Reach(deadline, sending);
}

ViStatus SimulatorSocketInstrument::Deliver(std::string_view message, bool overlong,
                                            Clock::time_point deadline, Clock::time_point arrives)
{
    if (overlong) return VI_ERROR_IO;
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    m_answersFrom = std::max(m_answersFrom, arrives);
    return m_socket.Checked(
        m_socket.Connection().Send(std::string(message) + m_resource->terminators.query, deadline));
}

ViStatus SimulatorSocketInstrument::ReadInstrument(unsigned char* buffer, ViUInt32 count, ViUInt32& read,
                                                   Clock::time_point deadline)
{
    if (const ViStatus reached = Reach(deadline, false); reached < 0) return reached;
    if (!WaitUntil(m_answersFrom, deadline)) return VI_ERROR_TMO;
    // kvm4410-sim ends each answer with its line feed.
    return m_socket.Checked(m_socket.Connection().Read(buffer, count, '\n', read, deadline));
}

// The status byte comes after the answers owed, which stay to be read: they are the message
// available, unless one held back by a delay is still on its way.
ViStatus SimulatorSocketInstrument::ReadStatusByte(const IoSettings& settings, ViUInt16& status)
{
    const Clock::time_point deadline = settings.Deadline();
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    bool answersWait = false;
    if (const ViStatus polled = m_socket.Checked(m_socket.Connection().Poll(status, answersWait, deadline));
        polled < 0)
        return polled;
    if (answersWait && m_answersFrom <= Clock::now()) status |= kMessageAvailable;
    return VI_SUCCESS;
}

ViStatus SimulatorSocketInstrument::ClearInstrument(const IoSettings& settings)
{
    m_answersFrom = {};
    const Clock::time_point deadline = settings.Deadline();
    if (const ViStatus reached = Reach(deadline, true); reached < 0) return reached;
    return m_socket.Checked(m_socket.Connection().Clear(deadline));
}

// A delayed answer holds back what came before it as well.
void SimulatorSocketInstrument::FlushReceived(ViUInt16 mask)
{
    if (!m_socket.Connected() || m_answersFrom > Clock::now()) return;
    if (mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) m_socket.Connection().DropReceived();
    if (mask & (VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) m_socket.Connection().DrainSocket();
}

}  // namespace simvisa
