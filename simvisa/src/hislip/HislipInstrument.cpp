/*
 * Recognises HiSLIP device names and refuses to open them, without contacting the host.
 */
#include "hislip/HislipInstrument.h"

#include "rack/ResourceName.h"

namespace simvisa {

bool HislipInstrument::Names(const std::string& device)
{
    // The prefix alone decides: "hislip0" and a bare "HISLIP" both match.
    return UpperCase(device).starts_with("HISLIP");
}

ViStatus HislipInstrument::Open(const IoSettings&, std::string& failure)
{
    failure = m_device +
              " is a HiSLIP device name: simvisa reaches LAN instruments over VXI-11 and raw sockets only";
    return VI_ERROR_NSUP_OPER;
}

}  // namespace simvisa
