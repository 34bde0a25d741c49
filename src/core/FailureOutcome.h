#pragma once
// What a failed instrument operation tells about the card.

#include "kvm4410.h"

// Whether an operation that failed with `status` surely left the card as it was: the card refused
// it with an error of its own, or the call never reached the card (an argument the driver
// rejected, a session it does not know, a function or a library missing). Any other failure, a
// time-out, a lost connection, an I/O error or an answer that made no sense among them, may have
// come after the card took the command: what the card holds is then unknown.
bool LeftCardUnchanged(ViStatus status);
