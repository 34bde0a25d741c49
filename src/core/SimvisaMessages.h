#pragma once
// When the loaded VISA library is simvisa, its messages (simvisa_messages.h: a description that
// does not load, a card's state file, why an open failed) go to the program's own handler instead
// of standard error. Any other VISA library keeps its own ways.

#include <string_view>

#include "core/Library.h"

struct SimvisaMessage {
    bool openFailure;  // the one line that says why an open failed; else a notice
    std::string_view text;
};
using SimvisaMessageHandler = void (*)(const SimvisaMessage& message);

// From now on simvisa's messages go to `handler`; false where `visaLibrary` is not simvisa.
bool RouteSimvisaMessages(HMODULE visaLibrary, SimvisaMessageHandler handler);

// The panel's handler: each message a warning in sfp.connect.
void LogSimvisaMessage(const SimvisaMessage& message);
