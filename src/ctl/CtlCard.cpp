/*
 * Finds one card, opens a driver session on it and passes the commands' calls to the driver.
 * Opening goes in a fixed order: the libraries and the search through m_finder, the driver's
 * function table, the card's location, then the session and its time-out. The calls after that use
 * m_driver and m_session unchecked, so they need an Open() that gave Reached. Statuses go back to
 * the caller as the driver gave them, and Explain turns them into words, even before a session
 * exists.
 */
#include "ctl/CtlCard.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/AsciiCase.h"
#include "core/CandidateList.h"
#include "core/DriverFunctions.h"
#include "core/DriverMessage.h"
#include "core/Hex.h"
#include "core/Log.h"
#include "core/SimvisaMessages.h"
#include "ctl/Say.h"

namespace {

// A channel range from row 0, column 0 to row 3, column 3. It must cover exactly kRelayCount
// relays, or ReadRelays rejects the answer.
constexpr const char* kWholeMatrix = "00:33";
constexpr int kRelayCount = kMatrixLines * kMatrixLines;

// A driver text, which is not trusted to be terminated within its buffer.
std::string Text(const char (&buffer)[KVM4410_TEXT_SIZE])
{
    return {buffer, strnlen(buffer, sizeof buffer)};
}

// simvisa's messages: all of them with -v, else only the line that says why an open failed. The
// card's resource is opened twice, to read where it sits and by the driver, and a failure that
// both meet is said once.
void SaySimvisaMessage(const SimvisaMessage& message)
{
    // Kept between calls because the callback is a plain function without an object. Any message
    // that is no open failure clears it, so the same failure coming after such a message is said
    // again.
    static std::string said;
    if (message.openFailure && message.text == said) {
        return;
    }
    said = message.openFailure ? std::string(message.text) : std::string();
    Say(std::string(message.text));
}

// Drops the other messages before they reach SaySimvisaMessage, so they do not clear the failure
// it remembers.
void SaySimvisaOpenFailure(const SimvisaMessage& message)
{
    if (message.openFailure) {
        SaySimvisaMessage(message);
    }
}

}  // namespace

CtlCard::CtlCard(const ConnectionOptions& options, std::string labelsFileName, bool verbose)
    : m_options(options),
      m_labelsFileName(std::move(labelsFileName)),
      m_verbose(verbose),
      m_finder(verbose ? SaySimvisaMessage : SaySimvisaOpenFailure)
{
}

// m_session is set only after a successful init, so a failed opening closes nothing. The body runs
// before the members are destroyed, so m_finder and the function table still exist during the
// call.
CtlCard::~CtlCard()
{
    if (m_session != VI_NULL && m_driver) {
        m_driver->close(m_session);
    }
}

std::string CtlCard::GetLabelsFileName()
{
    // Tried lower-cased first, then as typed: the panel's order.
    return AsciiLowerCase(m_labelsFileName);
}

CardReach CtlCard::FindCards(std::vector<std::string>& resources, bool search)
{
    const FinderFailure failure = m_finder.Open();
    // Said before the failure is looked at, so -v names the VISA library even when a later step
    // failed.
    if (m_verbose && !m_finder.VisaInUse().empty()) {
        Say(m_finder.VisaInUse());
    }
    switch (failure) {
        case FinderFailure::None:
            break;
        case FinderFailure::NoVisa:
            Say("could not find VISA (SFP_VISA_LIBRARY, else libvisa.so, else the bundled simvisa with a "
                "rack "
                "description in ~/.config/kvm4410sfp/rack.yaml): no card can be reached");
            return CardReach::NotFound;
        case FinderFailure::NoDriver:
            Say("could not load the card's driver libkvm4410_32.so (SFP_DRIVER_LIBRARY)");
            return CardReach::NotFound;
        case FinderFailure::NoResourceManager:
            Say("VISA's resource manager did not open: no card can be reached");
            return CardReach::NotFound;
    }
    // With a card named by -a, loading the libraries is all that is wanted; `resources` stays
    // untouched.
    if (!search) {
        return CardReach::Reached;
    }
    CandidateList candidates;
    // askAlways turns the identity filter off, so any instrument may be listed; the message for an
    // empty result differs for the same reason.
    m_finder.Search().FindCandidates(!m_options.askAlways, candidates);
    AfxLog(LogArea::Connect, std::to_string(candidates.Count()) + " candidates");
    for (int i = 0; i < candidates.Count(); ++i) {
        // Copies each name, since the candidate list goes when this function returns.
        resources.emplace_back(candidates.Entries()[i].get());
    }
    if (resources.empty()) {
        Say(m_options.askAlways ? "no instrument found" : "no card found");
        return CardReach::NotFound;
    }
    return CardReach::Reached;
}

// Needs the library that m_finder.Open() loaded. Each function is checked once here so that the
// calls below need no null checks; a new driver call needs its own test in this list. m_driver
// stays filled even when the result is false.
bool CtlCard::LoadDriver()
{
    const DriverFunctions& driver = m_driver.emplace(m_finder.DriverLibrary());
    return driver.init != nullptr && driver.timeOut != nullptr && driver.close != nullptr &&
           driver.routClos != nullptr && driver.routOpen != nullptr && driver.reset != nullptr &&
           driver.selfTest != nullptr && driver.errorQuery != nullptr && driver.errorMessage != nullptr &&
           driver.revisionQuery != nullptr && driver.routClosListQ != nullptr;
}

CardReach CtlCard::Open()
{
    std::vector<std::string> resources;
    if (m_options.resourceNamed) {
        // Named by -a: no search, as the panel.
        if (const CardReach found = FindCards(resources, false); found != CardReach::Reached) {
            return found;
        }
        resources.assign(1, m_options.resource);
    } else if (const CardReach found = FindCards(resources, true); found != CardReach::Reached) {
        return found;
    }
    // The list holds at least one name here, because FindCards gives NotFound for an empty one;
    // front() below depends on that.
    if (resources.size() > 1) {
        std::string text = std::to_string(resources.size()) + " cards found; name one with -a:";
        for (const std::string& resource : resources) {
            text += "\n  " + resource;
        }
        Say(text);
        return CardReach::Ambiguous;
    }
    if (!LoadDriver()) {
        Say("the card's driver lacks functions that kvm4410ctl calls");
        return CardReach::NotFound;
    }
    const std::string& name = resources.front();
    // Must come before init: it opens and closes a session of its own, and m_location also gives
    // the labels code its address string.
    m_finder.Search().RecordResource(name, m_location);
    // The card was found by its VISA identity already, or named: no identity query, as the panel.
    ViSession session = VI_NULL;
    // The session goes into a local variable first, so that a failed init leaves m_session at
    // VI_NULL and the destructor has nothing to close.
    const ViStatus status =
        m_driver->init(name.c_str(), VI_FALSE, m_options.reset ? VI_TRUE : VI_FALSE, &session);
    AfxLog(LogArea::Connect, "kvm4410_init \"" + name + "\" = " + Hex(status) + ", session " + Hex(session));
    if (status < VI_SUCCESS) {
        // Explain already works here, with m_session still VI_NULL.
        Say("the card at " + name + " did not open: " + Explain(status));
        // Without -r the driver only opens the session: whatever failed, the card was not reached.
        // A reset that failed may have reached it.
        const bool notReached =
            !m_options.reset || status == VI_ERROR_RSRC_NFOUND || status == VI_ERROR_INV_RSRC_NAME;
        return notReached ? CardReach::NotFound : CardReach::Failed;
    }
    m_session = session;
    // A VISA library that cannot set it keeps its own time-out, which the driver then goes by.
    if (const ViStatus set = m_driver->timeOut(m_session, kDriverTimeoutMs); set < VI_SUCCESS && m_verbose) {
        Say("the card's time-out stays the VISA library's own: setting it to " +
            std::to_string(kDriverTimeoutMs) + " ms failed, " + Explain(set));
    }
    return CardReach::Reached;
}

// The channel goes to the driver as it is; ParseChannel has already turned the user's text into a
// number.
ViStatus CtlCard::RouteClose(int channel)
{
    return m_driver->routClos(m_session, channel);
}

ViStatus CtlCard::RouteOpen(int channel)
{
    return m_driver->routOpen(m_session, channel);
}

ViStatus CtlCard::Reset()
{
    return m_driver->reset(m_session);
}

// Both outputs are written even when the call fails, so `status` has to be tested first: the 0
// that `value` starts with would otherwise look like a passed test.
ViStatus CtlCard::SelfTest(std::int16_t& result, std::string& message)
{
    char text[KVM4410_TEXT_SIZE] = {};
    ViInt16 value = 0;
    const ViStatus status = m_driver->selfTest(m_session, &value, text);
    result = value;
    message = Text(text);
    return status;
}

// After a failed query the code may be the initial 0, which also marks the end of the queue; only
// the status tells them apart.
ViStatus CtlCard::ErrorQuery(std::int32_t& code, std::string& message)
{
    char text[KVM4410_TEXT_SIZE] = {};
    ViInt32 value = 0;
    const ViStatus status = m_driver->errorQuery(m_session, &value, text);
    code = value;
    message = Text(text);
    return status;
}

ViStatus CtlCard::Revisions(std::string& driver, std::string& firmware)
{
    char driverText[KVM4410_TEXT_SIZE] = {};
    char firmwareText[KVM4410_TEXT_SIZE] = {};
    const ViStatus status = m_driver->revisionQuery(m_session, driverText, firmwareText);
    driver = Text(driverText);
    firmware = Text(firmwareText);
    return status;
}

ViStatus CtlCard::ReadRelays(int (&relays)[kMatrixLines][kMatrixLines])
{
    char text[KVM4410_TEXT_SIZE] = {};
    const ViStatus status = m_driver->routClosListQ(m_session, kWholeMatrix, text);
    if (status < VI_SUCCESS) {
        return status;
    }
    // "1" or "0" per channel, row by row, separated by commas: anything else is no answer.
    const std::string answer = Text(text);
    int index = 0;
    // Values sit at even positions and commas at odd ones, hence steps of 2. Sixteen relays make
    // 31 characters; the value at position 12 has index 6 and goes to row 6 / 4 = 1, column 6 % 4
    // = 2.
    for (std::size_t position = 0; position < answer.size(); position += 2) {
        const char value = answer[position];
        const bool last = position + 1 == answer.size();
        // The index is tested before the store below, so an answer with too many values cannot
        // write past the array.
        if ((value != '0' && value != '1') || index >= kRelayCount ||
            (!last && answer[position + 1] != ',')) {
            // Values before the bad one are already in `relays`, so the caller must not use the
            // array after an error.
            return VI_ERROR_INV_RESPONSE;
        }
        relays[index / kMatrixLines][index % kMatrixLines] = value - '0';
        ++index;
    }
    // An answer that stops early is refused too, as the relays it leaves out would otherwise pass
    // for open. On success the driver's own status is kept, which may be a positive one.
    return index == kRelayCount ? status : VI_ERROR_INV_RESPONSE;
}

std::string CtlCard::Explain(ViStatus status) const
{
    // Before LoadDriver has run there is no m_driver, so the lookup is done on a temporary table
    // for this one call.
    std::string words = DriverMessage(
        m_driver ? m_driver->errorMessage : DriverFunctions(m_finder.DriverLibrary()).errorMessage, m_session,
        status);
    // The cast makes Hex format the status as its 32-bit pattern: VI_ERROR_TMO, -1073807339, is
    // shown by its usual digits BFFF0015. The number stands behind the words in every case, and
    // behind "status" when the driver has none.
    return (words.empty() ? std::string("status") : words) + " (" + Hex(static_cast<std::uint32_t>(status)) +
           ")";
}
