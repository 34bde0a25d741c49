#pragma once
// kvm4410-sim's raw socket (a resource's `tcp:` key) as a session's instrument: messages as the
// card takes them, each ended with the query terminator alone, answers as the simulator sends
// them, and the simulator's in-band device clear and serial poll (card/DeviceClear.h,
// card/SerialPoll.h).

#include <memory>
#include <string>

#include "socket/SocketReach.h"
#include "transports/MessageInstrument.h"

namespace simvisa {

class SimulatorSocketInstrument : public MessageInstrument {
public:
    explicit SimulatorSocketInstrument(std::shared_ptr<const Resource> resource);

    ViStatus Open(const IoSettings& settings, std::string& failure) override;
    std::string ReachedAt() const override { return m_socket.ReachedAt(); }
    ViStatus ReadStatusByte(const IoSettings& settings, ViUInt16& status) override;
    void OptionsChanged(const IoSettings& settings) override { m_socket.OptionsChanged(settings); }

private:
    ViStatus Deliver(std::string_view message, bool overlong, Clock::time_point deadline,
                     Clock::time_point arrives) override;
    ViStatus ReadInstrument(unsigned char* buffer, ViUInt32 count, ViUInt32& read,
                            Clock::time_point deadline) override;
    ViStatus ClearInstrument(const IoSettings& settings) override;
    void FlushReceived(ViUInt16 mask) override;
    bool EndEndsMessage() const override { return false; }
    bool AnswersWaitHere() const override { return true; }

    // Answers owed on a connection are gone with it.
    ViStatus Reach(Clock::time_point deadline, bool sending);

    SocketReach m_socket;
    Clock::time_point m_answersFrom{};  // a delayed answer makes reads wait until then
};

}  // namespace simvisa
