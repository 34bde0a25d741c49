#pragma once
// The one place where the panel reaches its card, or settles for the non-live instrument: loads
// VISA and the card's driver, finds the card (or takes the one named), lets the user choose when
// there is more than one, and opens the driver session on it. Every failure ends in the non-live
// instrument, usually after a message box that says why.

#include "connection/ConnectionResult.h"
#include "core/ConnectionOptions.h"

class CWnd;

// Runs the connection with the wait cursor showing, from `location` as known so far; `parent`
// owns the Select Instrument dialog. Raises CMemoryException, with the wait cursor ended, when
// the list of candidates cannot be had.
ConnectionResult Connect(const ConnectionOptions& options, CWnd* parent, CardLocation location);
