#pragma once
// Opening the card's driver session, the connection's last step.

#include <string>

#include "connection/ConnectionResult.h"
#include "core/Library.h"

// Opens the driver session on `resourceName` through `driverLibrary` (resetting the card when
// `reset`), sets its time-out and gives the live instrument with its green lamp. Gives the
// non-live instrument when the session does not open; says so first when the library lacks the
// functions that open it.
ConnectionResult OpenDriverSession(const std::string& resourceName, HMODULE driverLibrary, bool reset,
                                   CardLocation location);
