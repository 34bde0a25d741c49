#pragma once
// The instrument at the other end of a session, whatever reaches it: a simulated device in this
// process (simulated/), a raw TCP socket (socket/), a VXI-11 link (vxi11link/). A session holds
// one, made for its resource where resources are opened (api/Instruments.cpp), and calls it
// under its own mutex; it closes with its destruction. A new transport is a folder with an
// Instrument of its own and a line there.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "visa_types.h"

namespace simvisa {

// The settings a session keeps for itself (its attributes), as its instrument goes by them.
struct IoSettings {
    static constexpr ViUInt32 kDefaultTimeout = 2000;

    ViUInt32 timeout = kDefaultTimeout;
    ViUInt8 termChar = '\n';
    bool termCharEnabled = false;
    bool sendEnd = true;
    bool suppressEnd = false;
    bool dmaAllowed = false;
    bool noDelay = true;
    bool keepAlive = false;
    ViUInt16 ioProtocol = VI_PROT_NORMAL;

    std::chrono::steady_clock::time_point Deadline() const
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    }
};

// Each operation that a transport lacks has the default below: what an instrument without it does.
class Instrument {
public:
    virtual ~Instrument() = default;

    // Reaches the instrument at the session's open, within its time-out; `failure` says why not,
    // in one line that names the host.
    virtual ViStatus Open(const IoSettings& settings, std::string& failure) = 0;
    // Where the session's locks are held once it is reached: the instrument as reached ("tcp
    // 127.0.0.1:5025"), whatever name the resource gave its host; empty to keep the resource's.
    virtual std::string ReachedAt() const = 0;

    virtual ViStatus Write(const unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                           ViUInt32& written) = 0;
    // Ends at the end of an answer (VI_SUCCESS), at the termination character where the settings
    // enable it (VI_SUCCESS_TERM_CHAR), when the count runs out (VI_SUCCESS_MAX_CNT), or with
    // VI_ERROR_TMO at the time-out.
    virtual ViStatus Read(unsigned char* buffer, ViUInt32 count, const IoSettings& settings,
                          ViUInt32& read) = 0;
    // viClear: the device forgets the message it was taking in and the answers it still owed,
    // and nothing of them is left to read.
    virtual ViStatus Clear(const IoSettings& settings) = 0;
    virtual ViStatus ReadStatusByte(const IoSettings& settings, ViUInt16& status) = 0;

    // viFlush of a valid mask: nothing waits where writes go out at once and reads take what comes.
    virtual ViStatus Flush(ViUInt16 /*mask*/) { return VI_SUCCESS; }
    virtual ViStatus Trigger(const IoSettings& /*settings*/) { return VI_ERROR_NSUP_OPER; }
    // viGpibControlREN, and VI_ATTR_GPIB_REN_STATE as it leaves it.
    virtual ViStatus ControlRen(ViUInt16 /*mode*/, const IoSettings& /*settings*/)
    {
        return VI_ERROR_NSUP_OPER;
    }
    virtual ViInt16 RenState() const { return VI_STATE_UNKNOWN; }
    // Whether VI_ATTR_IO_PROT may be `protocol`.
    virtual bool TakesIoProtocol(ViUInt16 protocol) const { return protocol == VI_PROT_NORMAL; }

    // Each exclusive lock that the session's lock registry granted, and each release after it:
    // the device's own lock where it has one, so that clients of other libraries respect it.
    // `timeout` is the lock's; the settings' is for each step of reaching the instrument.
    virtual ViStatus Lock(ViUInt32 /*timeout*/, const IoSettings& /*settings*/) { return VI_SUCCESS; }
    virtual ViStatus Unlock(const IoSettings& /*settings*/) { return VI_SUCCESS; }
    // A device that lets go of the session's exclusive locks on its own (with a lost link) tells
    // `sink` how many, for the session to let go of its own.
    virtual void SetLockLossSink(const std::function<void(unsigned locks)>& /*sink*/) {}
    // Such a loss has happened and the sink has not been told yet.
    virtual bool DeviceLockLost() const { return false; }

    // A device that raises service requests in the middle of the session's own call (a simulated
    // one) calls `sink` then.
    virtual void SetServiceRequestSink(const std::function<void()>& /*sink*/) {}
    // Whether the session wants service requests now; a device that reports them on its own
    // (VXI-11's interrupt channel) is asked to, and calls `report` on another thread.
    virtual ViStatus FollowServiceRequests(bool /*wanted*/, const std::function<void()>& /*report*/,
                                           const IoSettings& /*settings*/)
    {
        return VI_SUCCESS;
    }

    // VI_ATTR_TCPIP_NODELAY or VI_ATTR_TCPIP_KEEPALIVE changed.
    virtual void OptionsChanged(const IoSettings& /*settings*/) {}
    // VI_ATTR_TCPIP_DEVICE_NAME where the transport has its own (the link's), else none.
    virtual std::optional<std::string> DeviceName() const { return std::nullopt; }
};

}  // namespace simvisa
