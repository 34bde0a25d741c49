#pragma once
// VXI-11 instruments and the card behind a LAN gateway, found through VISA alone: hosts by their
// portmapper (viOpen of TCPIP0::HOST::inst0::INSTR) or by VISA's search for LAN instruments
// (viFindRsrc "TCPIP?*::INSTR"), devices by their answer to "*IDN?", which is all that is ever
// written to them.

#include <optional>
#include <string>
#include <vector>

#include "core/Library.h"
#include "core/VisaFunctions.h"
#include "core/VisaObject.h"
#include "visa_types.h"

// What a probe of one device found.
struct DeviceAnswer {
    std::string resource;
    bool opened = false;
    ViStatus status = VI_SUCCESS;  // of the open, write or read that failed
    std::string identity;          // the answer to *IDN?, without its line end; empty when none came
    std::string failure;           // why it did not open or answer; empty when it answered
};

class LanProbe {
public:
    // Each write and read of a probe ends within this, a device that answers nothing too; an
    // open within the VISA library's own bound for reaching a host.
    static constexpr ViUInt32 kProbeTimeoutMs = 1000;

    LanProbe() = default;
    LanProbe(const LanProbe&) = delete;
    LanProbe& operator=(const LanProbe&) = delete;

    // Loads VISA by the program's rule, the bundled simvisa last also without a rack description
    // (it then knows no instrument but those it is told of), and opens its resource manager.
    // False with the reason in `error` when there is none. simvisa's line for an open that fails
    // goes into the probe's answer; its other messages to standard error with `verbose` alone.
    bool Open(bool verbose, std::string& error);

    // The hosts of the LAN instruments that VISA's search finds, in its order, each once.
    std::vector<std::string> SearchHosts();

    // Opens `resource` and asks it "*IDN?".
    DeviceAnswer Identify(const std::string& resource);

private:
    std::string Describe(ViStatus status) const;

    std::string m_visaFile;
    std::optional<VisaFunctions> m_visa;
    ViWriteFn m_write = nullptr;
    ViReadFn m_read = nullptr;
    ViSetAttributeFn m_setAttribute = nullptr;
    ViStatusDescFn m_statusDesc = nullptr;
    std::optional<VisaObject> m_rm;
};
