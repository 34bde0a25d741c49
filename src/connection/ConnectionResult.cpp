/*
 * Builds the result for a run without a live card, keeping the caller's location so that anything
 * already learned survives.
 */
#include "connection/ConnectionResult.h"

#include <utility>

#include "core/Log.h"
#include "instrument/NonLiveInstrument.h"

namespace {

// Panel colour 4, dark grey.
constexpr COLORREF kNonLiveLampColour = RGB(64, 64, 64);

}  // namespace

ConnectionResult NonLiveConnection(CardLocation location)
{
    AfxLog(LogArea::Connect, "non-live instrument installed");
    return {std::make_unique<CNonLiveInstrument>(), kNonLiveLampColour, std::move(location)};
}
