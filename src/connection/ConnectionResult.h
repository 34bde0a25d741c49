#pragma once
// What a connection leaves behind, for the application object to store in one step: where the
// card sits, the instrument to install and the colour of the "Active" lamp.

#include <memory>

#include "core/CardLocation.h"
#include "framework/Types.h"
#include "instrument/Instrument.h"

struct ConnectionResult {
    std::unique_ptr<CInstrument> instrument;
    COLORREF lampColour = 0;
    CardLocation location;
};

// The non-live instrument with its dark-grey lamp, beside what was learned of `location`.
ConnectionResult NonLiveConnection(CardLocation location);
