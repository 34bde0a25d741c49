#pragma once
// A simulated device of the rack, in this process, as a session's instrument: each message goes
// to the device at once and its answer waits in the session; a read with none waiting times out.

#include <memory>
#include <string>

#include "transports/MessageInstrument.h"

namespace simvisa {

class SimulatedInstrument : public MessageInstrument {
public:
    using MessageInstrument::MessageInstrument;

    ViStatus Open(const IoSettings&, std::string&) override { return VI_SUCCESS; }
    std::string ReachedAt() const override { return {}; }
    ViStatus ReadStatusByte(const IoSettings& settings, ViUInt16& status) override;

private:
    ViStatus Deliver(std::string_view message, bool overlong, Clock::time_point deadline,
                     Clock::time_point arrives) override;
    ViStatus ReadInstrument(unsigned char* buffer, ViUInt32 count, ViUInt32& read,
                            Clock::time_point deadline) override;
    ViStatus ClearInstrument(const IoSettings&) override { return VI_SUCCESS; }
    void FlushReceived(ViUInt16) override {}
    bool EndEndsMessage() const override { return true; }
    bool AnswersWaitHere() const override { return m_resource->parsed.resourceClass != "INSTR"; }
};

}  // namespace simvisa
