#pragma once
// A message for the program that uses the library, such as why an open failed: one line, "simvisa:
// " in front, to the sink the program set (simvisa_messages.h; standard error by default), and the
// same line in the trace. The card's messages take the same way. Safe from any thread.

#include <string>

#include "simvisa_messages.h"

namespace simvisa {

enum class MessageKind { Notice = SIMVISA_MESSAGE_NOTICE, OpenFailure = SIMVISA_MESSAGE_OPEN_FAILURE };

void Say(const std::string& line, MessageKind kind = MessageKind::Notice);

void SetMessageSink(SimvisaMessageSink sink, void* context);

}  // namespace simvisa
