#pragma once
// Cuts a byte stream into messages at a terminator, holding at most a bounded part of one.
//
// A message longer than the bound is refused without being buffered whole: its bytes are dropped
// as they come, and when its terminator (or the end of the transfer) arrives the sink hears of it
// once, as overlong, with no text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kvm4410 {

class LineFramer {
public:
    using Sink = std::function<void(std::string_view message, bool overlong)>;

    LineFramer(std::string terminator, std::size_t maxLength);

    void Feed(std::string_view bytes, const Sink& sink);
    // The end of a transfer (VISA's END): a partial message is complete here.
    void End(const Sink& sink);
    // Drops a partial message.
    void Clear();
    // Whether part of a message has come (an overlong one's too) and its end not yet.
    bool HoldsPartial() const { return !m_pending.empty() || m_overlong; }

private:
    void Emit(std::size_t length, const Sink& sink);

    std::string m_terminator;
    std::size_t m_maxLength;
    std::string m_pending;
    bool m_overlong = false;
};

}  // namespace kvm4410
