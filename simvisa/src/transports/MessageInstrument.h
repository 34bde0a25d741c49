#pragma once
// What a simulated device and a raw socket share: the instrument takes whole messages, framed
// from the session's writes at the resource's query terminator (and at the end of a write, where
// the transport carries END), each passed through the resource's command faults; answers that a
// fault gives, or that the device gives at once, wait here to be read, in order, each from the
// time it arrives. Everything else the transport says for itself.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "LineFramer.h"
#include "rack/Rack.h"
#include "transports/Instrument.h"

namespace simvisa {

class MessageInstrument : public Instrument {
public:
    using Clock = std::chrono::steady_clock;

    explicit MessageInstrument(std::shared_ptr<const Resource> resource);

    ViStatus Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                   ViUInt32& written) override;
    ViStatus Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings, ViUInt32& read) override;
    ViStatus Clear(const IoSettings& settings) override;
    ViStatus Flush(ViUInt16 mask) override;
    ViStatus Trigger(const IoSettings& settings) override;
    ViStatus ControlRen(ViUInt16 mode, const IoSettings& settings) override;
    ViInt16 RenState() const override { return m_renState; }
    void SetServiceRequestSink(const std::function<void()>& sink) override { m_serviceRequestSink = sink; }

protected:
    // One message, its terminator not included, to the instrument; `arrives` holds its answer
    // back until then.
    virtual ViStatus Deliver(std::string_view message, bool overlong, Clock::time_point deadline,
                             Clock::time_point arrives) = 0;
    // A read that finds no answer waiting here.
    virtual ViStatus ReadInstrument(unsigned char* buffer, ViUInt32 count, ViUInt32& read,
                                    Clock::time_point deadline) = 0;
    // The instrument's part of a clear, once the answers here are gone.
    virtual ViStatus ClearInstrument(const IoSettings& settings) = 0;
    // The transport's part of a flush: what it has taken in and not yet read.
    virtual void FlushReceived(ViUInt16 mask) = 0;
    // Whether the end of a write (END) ends a message, as it does where the transport carries it.
    virtual bool EndEndsMessage() const = 0;
    // Whether answers come into the session as they are sent, so that a read flush drops them.
    virtual bool AnswersWaitHere() const = 0;

    // An answer to be read, its response terminator added.
    void Answer(std::string text, Clock::time_point arrives);
    void DropAnswers();
    bool AnswerAvailable() const;
    // The device raised a service request during the session's call.
    void RequestService() const;
    // Waits until `from`, within the deadline; false when the deadline comes first.
    static bool WaitUntil(Clock::time_point from, Clock::time_point deadline);

    const std::shared_ptr<const Resource> m_resource;

private:
    ViStatus Pass(std::string_view message, bool overlong, Clock::time_point deadline);
    ViStatus ReadAnswers(unsigned char* buffer, ViUInt32 count, const IoSettings& settings, ViUInt32& read,
                         Clock::time_point deadline);

    struct PendingAnswer {
        std::string text;  // whole, with its terminator
        Clock::time_point arrives;
    };

    kvm4410::LineFramer m_framer;
    std::deque<PendingAnswer> m_answers;  // in the order they come
    std::size_t m_answerOffset = 0;       // bytes of the front answer already read
    ViInt16 m_renState = VI_STATE_UNKNOWN;
    std::function<void()> m_serviceRequestSink;
};

}  // namespace simvisa
