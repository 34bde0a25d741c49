#pragma once
// Any instrument's SCPI socket (TCPIP::host::port::SOCKET) as a session's instrument: it carries
// the bytes its user writes and nothing else, with no terminator of its own and no in-band clear
// or poll. Its 488.2 strings (VI_PROT_4882_STRS) are the messages that stand in for the status
// byte, the clear and the trigger, each ended with VI_ATTR_TERMCHAR.

#include <memory>
#include <string>
#include <string_view>

#include "rack/Rack.h"
#include "socket/SocketReach.h"
#include "transports/Instrument.h"

namespace simvisa {

class ScpiSocketInstrument : public Instrument {
public:
    using Clock = std::chrono::steady_clock;

    explicit ScpiSocketInstrument(const Resource& resource) : m_socket(resource.host, resource.port) {}

    ViStatus Open(const IoSettings& settings, std::string& failure) override
    {
        return m_socket.Open(settings, failure);
    }
    std::string ReachedAt() const override { return m_socket.ReachedAt(); }
    ViStatus Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                   ViUInt32& written) override;
    // Ends at the termination character while VI_ATTR_TERMCHAR_EN is on, else at the count or
    // the time-out.
    ViStatus Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings, ViUInt32& read) override;
    // Drops what has come and not been read; *CLS with the 488.2 strings.
    ViStatus Clear(const IoSettings& settings) override;
    ViStatus Flush(ViUInt16 mask) override;
    // *STB? with the 488.2 strings; without them, VI_ERROR_NSUP_OPER.
    ViStatus ReadStatusByte(const IoSettings& settings, ViUInt16& status) override;
    // *TRG with the 488.2 strings; without them, VI_ERROR_NSUP_OPER.
    ViStatus Trigger(const IoSettings& settings) override;
    bool TakesIoProtocol(ViUInt16 protocol) const override
    {
        return protocol == VI_PROT_NORMAL || protocol == VI_PROT_4882_STRS;
    }
    void OptionsChanged(const IoSettings& settings) override { m_socket.OptionsChanged(settings); }

private:
    // One of the 488.2 strings, with the termination character.
    ViStatus SendStrsCommand(std::string_view command, const IoSettings& settings,
                             Clock::time_point deadline);

    SocketReach m_socket;
};

}  // namespace simvisa
