#include "connection/DriverSession.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "core/CardFinder.h"
#include "core/DriverFunctions.h"
#include "core/DriverMessage.h"
#include "core/Hex.h"
#include "core/Log.h"
#include "framework/MessageBox.h"
#include "instrument/DriverInstrument.h"
#include "resources/Resource.h"

namespace {

constexpr COLORREF kLiveLampColour = RGB(0, 255, 0);

}  // namespace

ConnectionResult OpenDriverSession(const std::string& resourceName, HMODULE driverLibrary, bool reset,
                                   CardLocation location)
{
    const DriverFunctions driver(driverLibrary);
    if (driver.init == nullptr || driver.timeOut == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll lacks kvm4410_init or kvm4410_timeOut");
        AfxMessageBox(IDS_NO_DRIVER, MB_OK);
        return NonLiveConnection(std::move(location));
    }
    const ViBoolean resetCard = reset ? VI_TRUE : VI_FALSE;
    ViSession session = VI_NULL;
    // The card was found by its VISA identity already: no identity query.
    const ViStatus status = driver.init(resourceName.c_str(), VI_FALSE, resetCard, &session);
    AfxLog(LogArea::Connect, "kvm4410_init \"" + resourceName + "\", reset " + std::to_string(resetCard) +
                                 " = " + Hex(status) + ", session " + Hex(session));
    if (status < VI_SUCCESS) {
        // No box says so: the reason goes where someone looking for it will find it.
        AfxLogWarning(LogArea::Connect, "the driver session on \"" + resourceName +
                                            "\" did not open: kvm4410_init = " + Hex(status) + " " +
                                            DriverMessage(driver.errorMessage, VI_NULL, status) +
                                            "; creating non live panel");
        return NonLiveConnection(std::move(location));
    }
    // A VISA library that cannot set it keeps its own time-out, which the driver then goes by.
    AfxLog(LogArea::Connect, "kvm4410_timeOut " + std::to_string(kDriverTimeoutMs) + " = " +
                                 Hex(driver.timeOut(session, kDriverTimeoutMs)));
    AfxLog(LogArea::Connect, "live instrument installed");
    return {std::make_unique<CDriverInstrument>(session, driverLibrary), kLiveLampColour,
            std::move(location)};
}
