/*
 * Turns messages into a two-step exchange: a keep command arms m_keep, the message after it is
 * stored whole, and a later send command hands it back. Parse builds the description, which the
 * device reads only for its identity. A message that matches no command gets no answer.
 */
#include "devices/LoopbackDevice.h"

#include <utility>

#include "yaml/YamlReading.h"

namespace simvisa {

namespace {

// Commands are matched as SCPI has them: case aside, and white space (a carriage return before
// the line feed among it) ending the message.
bool IsCommand(std::string_view message, std::string_view command)
{
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') message.remove_suffix(1);
    if (message.size() != command.size()) return false;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // Only the message is folded to upper case, so `command` must be given in capitals.
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != command[i]) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const LoopbackDevice::Description> LoopbackDevice::Parse(const YAML::Node& loopback)
{
    auto description = std::make_shared<Description>();
    if (loopback.IsNull()) return description;
    CheckKeys(loopback, "loopback", {"identity"});
    if (loopback["identity"]) description->identity = Scalar(loopback["identity"], "identity");
    return description;
}

LoopbackDevice::LoopbackDevice(std::shared_ptr<const Description> description)
    : m_description(std::move(description))
{
}

std::optional<std::string> LoopbackDevice::Receive(std::string_view message)
{
    m_requesting = false;
    // Comes before the commands are matched: after "RECEIVE", a message "SEND" is kept as data,
    // not carried out.
    if (m_keep != Keep::No) {
        m_withRequest = m_keep == Keep::NextWithRequest;
        m_keep = Keep::No;
        m_kept = std::string(message);
        return std::nullopt;
    }
    if (IsCommand(message, "RECEIVE")) {
        m_keep = Keep::Next;
    } else if (IsCommand(message, "RCVSLOWSRQ")) {
        m_keep = Keep::NextWithRequest;
    } else if (const bool slow = IsCommand(message, "SENDSLOWSRQ"); slow || IsCommand(message, "SEND")) {
        if (!m_kept) return std::nullopt;
        if (slow || m_withRequest) {
            m_requesting = true;
            // The count outlives m_requesting, so TakeServiceRequest still finds a request whose
            // status bit the next message cleared.
            ++m_serviceRequests;
        }
        // Empties m_kept, so a second "SEND" gets no answer.
        return std::exchange(m_kept, std::nullopt);
    } else if (IsCommand(message, "*IDN?")) {
        return m_description->identity;
    }
    return std::nullopt;
}

}  // namespace simvisa
