#pragma once
// Where resources are opened: the instrument at the other end of a session on `resource`, by
// the transport its description gives.

#include <memory>

#include "rack/Rack.h"
#include "transports/Instrument.h"

namespace simvisa {

std::unique_ptr<Instrument> InstrumentFor(const std::shared_ptr<const Resource>& resource);

}  // namespace simvisa
