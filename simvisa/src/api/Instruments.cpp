/*
 * Picks the transport object through which a session reaches its instrument, from the kind the
 * resource carries. ResourceManager::Open calls it while building a Session and connects
 * afterwards, through Session::Connect.
 */
#include "api/Instruments.h"

#include "hislip/HislipInstrument.h"
#include "simulated/SimulatedInstrument.h"
#include "socket/ScpiSocketInstrument.h"
#include "socket/SimulatorSocketInstrument.h"
#include "vxi11link/Vxi11Instrument.h"

namespace simvisa {

std::unique_ptr<Instrument> InstrumentFor(const std::shared_ptr<const Resource>& resource)
{
    switch (resource->kind) {
        case Resource::Kind::Device:
            return std::make_unique<SimulatedInstrument>(resource);
        case Resource::Kind::Tcp:
            return std::make_unique<SimulatorSocketInstrument>(resource);
        case Resource::Kind::Socket:
            return std::make_unique<ScpiSocketInstrument>(*resource);
        case Resource::Kind::Vxi11:
            // Two protocols share this kind, so the device name decides; whatever HiSLIP does not
            // claim goes to VXI-11.
            if (HislipInstrument::Names(resource->vxi11Device))
                return std::make_unique<HislipInstrument>(*resource);
            return std::make_unique<Vxi11Instrument>(resource);
    }
    // A new kind needs its case above: Session's constructor uses the instrument at once, without
    // a null check.
    return nullptr;
}

}  // namespace simvisa
