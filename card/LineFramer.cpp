/*
 * Bytes gather in one pending buffer, which Feed tests after each byte, so a terminator split
 * between two calls is still found. Feed and End both finish a message through Emit, which hands
 * it to the sink. With an empty terminator Feed finishes nothing, and messages end only at End.
 */
#include "LineFramer.h"

#include <utility>

namespace kvm4410 {

LineFramer::LineFramer(std::string terminator, std::size_t maxLength)
    : m_terminator(std::move(terminator)), m_maxLength(maxLength)
{
}

void LineFramer::Feed(std::string_view bytes, const Sink& sink)
{
    const std::size_t keep = m_terminator.empty() ? 0 : m_terminator.size() - 1;
    for (char byte : bytes) {
        m_pending.push_back(byte);
        if (!m_terminator.empty() && m_pending.ends_with(m_terminator)) {
            Emit(m_pending.size() - m_terminator.size(), sink);
            continue;
        }
        // With "\r\n" and a bound of 4, five bytes may wait, as the fifth can be "\r"; a sixth
        // without a match drops all but one.
        if (m_pending.size() > m_maxLength + keep) {
            // Only the bytes that may begin a terminator are worth keeping.
            m_overlong = true;
            m_pending.erase(0, m_pending.size() - keep);
        }
    }
}

void LineFramer::End(const Sink& sink)
{
    if (!m_pending.empty() || m_overlong) Emit(m_pending.size(), sink);
}

void LineFramer::Clear()
{
    m_pending.clear();
    m_overlong = false;
}

void LineFramer::Emit(std::size_t length, const Sink& sink)
{
    const bool overlong = m_overlong || length > m_maxLength;
    const std::string message = overlong ? std::string() : m_pending.substr(0, length);
    // The state is reset before the sink runs, so message must be a copy.
    Clear();
    sink(message, overlong);
}

}  // namespace kvm4410
