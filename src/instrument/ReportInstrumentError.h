#pragma once
// The one way a failed instrument operation is explained to the user.

#include "instrument/Instrument.h"

// The most error entries read from the instrument in one report: a driver that never answers
// code 0 must not hold the panel in a loop of message boxes.
constexpr int kMaxReportedErrorEntries = 100;

// The report of an error that the card signalled without naming it in its error queue (or with a
// queue that could not be read): what happened, and what the user can do.
constexpr const char* kUnnamedCardError =
    "The card reported an error but did not say which. Try again; if it happens again, run System > "
    "Self Test to check the card.";

// Called by every failure handler with GetLastStatus() of the application's instrument, right
// after one of its operations raised CUserException. For the instrument's own errors
// (KVM4410_ERROR_INSTRUMENT) it reads them one by one with ErrorQuery and shows each with a beep
// and a message box, until the instrument answers code 0, ErrorQuery itself fails, or
// kMaxReportedErrorEntries have been shown; when that shows none, one box says that the card
// reported an error without naming it, and what to do, unless the query itself timed out and
// showed "Time Out !" (once: a second box would explain the same failure again). A time-out shows "Time Out
// !"; any other status shows "API failure.". It raises nothing itself.
void ReportInstrumentError(ViStatus status);
