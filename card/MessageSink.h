#pragma once
// Where the card's messages go (a state file that cannot be read or written): standard error,
// unless the program that holds the card points them elsewhere. Safe from any thread.

#include <functional>
#include <string>

namespace kvm4410 {

// From now on each message, one line without its line feed, goes to `sink`; an empty sink is
// standard error again.
void SetCardMessageSink(std::function<void(const std::string& line)> sink);
// "kvm4410 card: TEXT".
void SayCardMessage(const std::string& text);

}  // namespace kvm4410
