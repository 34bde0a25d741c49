#pragma once
// What a connection leaves behind, for the application object to store in one step: where the
// card sits, the instrument to install and the colour of the "Active" lamp.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/Types.h"
#include "instrument/Instrument.h"

// Where the card sits, as VISA tells it. A connection starts from the values it is given and
// changes only what it learns.
struct CardLocation {
    std::int32_t slot = 0;            // -1 when the connection could not read it
    std::int32_t addressNumber = 0;   // VXI logical address, or 10000 + 100 x primary + secondary
    std::string resourceName;         // VISA resource string of the card
    std::uint16_t interfaceType = 0;  // VISA interface type of the card
};

struct ConnectionResult {
    std::unique_ptr<CInstrument> instrument;
    COLORREF lampColour = 0;
    CardLocation location;
};

// The non-live instrument with its dark-grey lamp, beside what was learned of `location`.
ConnectionResult NonLiveConnection(CardLocation location);
