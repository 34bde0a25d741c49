#pragma once
// A VXI-11 link as a session uses it. The links, libtirpc and the interrupt channel live in a
// module of their own (libsimvisa_vxi11.so, Vxi11Module.h), loaded at the first VXI-11 open, so
// that a program that never meets a network instrument never loads the RPC libraries.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "visa_types.h"

namespace simvisa {

class Vxi11Device {
public:
    using Clock = std::chrono::steady_clock;

    struct Address {
        std::string host;
        std::string port;  // empty: asked of the host's portmapper
        std::string device;
    };
    enum class Operation { Trigger, Clear, Remote, Local };

    virtual ~Vxi11Device() = default;

    // A call failed in transport: the link is out of step with the device, and is made anew.
    virtual bool IsLost() const = 0;
    // The core channel's socket, connected.
    virtual int Socket() const = 0;
    // The device name that create_link took: the address's, or that in lower case.
    virtual const std::string& DeviceName() const = 0;
    // Split at the device's maxRecvSize; `end` on the last part only.
    virtual ViStatus Write(const unsigned char* buffer, ViUInt32 count, bool end, ViUInt32 timeout,
                           ViUInt32& written) = 0;
    // Ends on END (VI_SUCCESS), on `termChar` when it is 0 to 255 (VI_SUCCESS_TERM_CHAR), or when
    // the count is reached (VI_SUCCESS_MAX_CNT).
    virtual ViStatus Read(unsigned char* buffer, ViUInt32 count, int termChar, ViUInt32 timeout,
                          ViUInt32& read) = 0;
    virtual ViStatus ReadStatusByte(ViUInt16& status, ViUInt32 timeout) = 0;
    virtual ViStatus Do(Operation operation, ViUInt32 timeout) = 0;
    // The device's exclusive lock, waited for up to `timeout`.
    virtual ViStatus Lock(ViUInt32 timeout) = 0;
    virtual ViStatus Unlock() = 0;
    // Asks the device to report its service requests on the interrupt channel, with `token`
    // (Vxi11Module::Register) as the handle.
    virtual ViStatus EnableServiceRequests(std::uint32_t token, ViUInt32 timeout) = 0;
};

}  // namespace simvisa
