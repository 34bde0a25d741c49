#pragma once
// Where the card sits, as VISA tells it. A connection starts from the values it is given and
// changes only what it learns.

#include <cstdint>
#include <string>

struct CardLocation {
    std::int32_t slot = 0;            // -1 when the connection could not read it
    std::int32_t addressNumber = 0;   // VXI logical address, or 10000 + 100 x primary + secondary
    std::string resourceName;         // VISA resource string of the card
    std::uint16_t interfaceType = 0;  // VISA interface type of the card
    bool interfaceTypeRead = false;   // interfaceType is the card's, not the value it started from
};
