/*
 * Carries out the calls of VXI-11 clients on one simulated card, each against a link kept in a
 * table under one mutex. Most calls build a Call, which takes the mutex, finds the link and marks
 * it busy; where the device's lock matters, Access must then succeed before the link is used.
 * Write passes bytes through the link's framer to the card and queues the answers, which Read
 * hands out in pieces. Waits share one condition variable and let the mutex go while they sleep,
 * so that another thread's unlock, abort or stop can reach them.
 */
#include "DeviceLinkTable.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "vxi11.h"

namespace kvm4410 {

namespace {

constexpr unsigned kMessageAvailable = 0x10;  // the status byte's MAV bit
// How often a waiting call looks whether its client is still there.
constexpr std::chrono::milliseconds kHangUpCheck{50};

// Whether the peer closed the connection or reset it: what it waits for could never be answered.
bool HungUp(int socket)
{
    // A time-out of 0 makes this a look, not a wait, as it runs with the links' mutex held.
    // POLLRDHUP also reports a peer that has only shut down its sending side.
    pollfd entry{socket, POLLRDHUP, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The digits of a name's field, as a number no larger than the bound.
std::optional<int> Field(std::string_view text, int bound)
{
    // Three digits at most keep std::stoi from overflowing, and the digit test keeps it from
    // throwing on an empty or signed text. With a bound of 30, "007" gives 7 and "31" gives
    // nothing.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    const int value = std::stoi(std::string(text));
    return value <= bound ? std::optional(value) : std::nullopt;
}

}  // namespace

// The link's mutex is held from the call's start to its end, except where the call lets it go.
class DeviceLinkTable::Call {
public:
    Call(DeviceLinkTable& links, int connection, int lid)
        : m_links(links), m_lock(links.m_mutex), m_connection(connection), m_lid(lid)
    {
        const auto found = links.m_links.find(lid);
        // A link of another connection gets the same error as one that does not exist.
        if (found == links.m_links.end() || found->second.connection != connection) {
            m_error = VXI11_ERR_INVALID_LINK;
            return;
        }
        m_link = &found->second;
        m_link->inCall = true;
        // An abort ends only the call it arrived in, so a flag left from an earlier one must not
        // end this.
        m_link->aborted = false;
    }
    ~Call()
    {
        // The members are destroyed after this body, so a call that still holds the mutex clears
        // the mark under it.
        if (m_link) m_link->inCall = false;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // False, with the error set, when the link is unknown or another link's lock stands in the way.
    bool Access(int flags, unsigned lockTimeout)
    {
        if (m_error != VXI11_ERR_NONE) return false;
        if (m_links.m_lockHolder == 0 || m_links.m_lockHolder == m_lid) return true;
        // The wait returns with the mutex held again, so no other link can take the freed lock
        // before the caller goes on.
        if ((flags & VXI11_FLAG_WAITLOCK) == 0 ||
            !WaitUntil(Clock::now() + std::chrono::milliseconds(lockTimeout),
                       [this] { return m_links.m_lockHolder == 0; })) {
            // A wait cut short has already set the abort error, which is kept; a refusal without
            // waiting or a passed deadline leaves none, and becomes the locked error.
            m_error = m_error == VXI11_ERR_NONE ? VXI11_ERR_LOCKED : m_error;
            return false;
        }
        return true;
    }
    bool Found() const { return m_link != nullptr; }
    int Error() const { return m_error; }
    Link& TheLink() { return *m_link; }
    int Lid() const { return m_lid; }
    std::unique_lock<std::mutex>& Lock() { return m_lock; }

    // Waits for the condition until the deadline; an abort, the server's end or the client's
    // hang-up stop the wait with error 23.
    template <typename Condition>
    bool WaitUntil(Clock::time_point deadline, Condition condition)
    {
        const bool met =
            m_links.WaitUntil(m_lock, m_connection, deadline, condition, [this] { return m_link->aborted; });
        // A deadline that merely passed sets no error, because its meaning differs by caller:
        // Access reports a lock held, Read an I/O time-out.
        if (!met && (m_link->aborted || m_links.m_stopping || HungUp(m_connection)))
            m_error = VXI11_ERR_ABORT;
        return met;
    }

private:
    DeviceLinkTable& m_links;
    std::unique_lock<std::mutex> m_lock;
    int m_connection;
    int m_lid;
    Link* m_link = nullptr;
    int m_error = VXI11_ERR_NONE;
};

DeviceLinkTable::DeviceLinkTable(SharedCard& card, int primaryAddress, int secondaryAddress)
    : m_card(card), m_primaryAddress(primaryAddress), m_secondaryAddress(secondaryAddress)
{
}

template <typename Condition, typename Ended>
bool DeviceLinkTable::WaitUntil(std::unique_lock<std::mutex>& lock, int connection,
                                Clock::time_point deadline, Condition condition, Ended ended)
{
    // The condition is looked at before anything else, so a time-out of 0 still succeeds when it
    // already holds, and a met condition wins over an abort or a stop.
    while (!condition()) {
        if (ended() || m_stopping || HungUp(connection)) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        // A hang-up notifies no one, so the sleep is cut into slices: with 120 ms left it sleeps
        // at most 50, 50 and then 20 ms.
        m_changed.wait_until(lock, std::min(deadline, now + kHangUpCheck));
    }
    return true;
}

void DeviceLinkTable::SetLockHolder(int lid)
{
    // The caller holds m_mutex. The card is told in the same step, and only a release wakes the
    // waiters, since what they wait for is a holder of 0.
    m_lockHolder = lid;
    m_card.SetLinkLock(lid != 0);
    if (lid == 0) m_changed.notify_all();
}

// The name is matched without regard to case. With primary address 4 and secondary 1, "GPIB0,4,1"
// and "inst0" are ours; "inst1" and "gpib0,4" are well formed but not accessible; "gpib0" and
// "gpib0,4," are invalid addresses.
bool DeviceLinkTable::NamesThisDevice(std::string_view device, int& error) const
{
    std::string name(device);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const std::string_view text = name;
    std::vector<std::optional<int>> fields;
    bool gpib = false;
    if (text.starts_with("inst")) {
        fields.push_back(Field(text.substr(4), 999));
    } else if (text.starts_with("gpib")) {
        gpib = true;
        std::string_view rest = text.substr(4);
        for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
            fields.push_back(Field(rest.substr(0, comma), fields.empty() ? 999 : 30));
            rest.remove_prefix(comma + 1);
        }
        // What follows the last comma is a field too, so a trailing comma leaves an empty one,
        // which fails the check below.
        fields.push_back(Field(rest, fields.empty() ? 999 : 30));
    }
    // The test is whether each field holds a number, not what it is: a field of 0 passes. It must
    // come before the fields are dereferenced.
    const bool wellFormed =
        !fields.empty() && fields.size() <= (gpib ? 3 : 1) &&
        std::all_of(fields.begin(), fields.end(), [](const auto& field) { return field; });
    if (!wellFormed || (gpib && fields.size() < 2)) {
        error = VXI11_ERR_INVALID_ADDRESS;
        return false;
    }
    const bool ours = gpib ? fields.size() == 3 && *fields[0] == 0 && *fields[1] == m_primaryAddress &&
                                 *fields[2] == m_secondaryAddress
                           : *fields[0] == 0;
    error = ours ? VXI11_ERR_NONE : VXI11_ERR_NOT_ACCESSIBLE;
    return ours;
}

int DeviceLinkTable::CreateLink(int connection, std::string_view device, bool lockDevice,
                                unsigned lockTimeout, int& lid)
{
    lid = 0;
    int error = VXI11_ERR_NONE;
    if (!NamesThisDevice(device, error)) return error;
    std::unique_lock lock(m_mutex);
    if (m_links.size() >= kMaxLinks) return VXI11_ERR_OUT_OF_RESOURCES;
    // No link exists yet for an abort to name, so only the deadline, a stop or a hang-up can end
    // this wait.
    if (lockDevice && !WaitUntil(
                          lock, connection, Clock::now() + std::chrono::milliseconds(lockTimeout),
                          [this] { return m_lockHolder == 0; }, [] { return false; }))
        return m_stopping || HungUp(connection) ? VXI11_ERR_ABORT : VXI11_ERR_LOCKED;
    // The wait may not have run, or may have found the lock free at once, and then has not looked
    // at the stop.
    if (m_stopping) return VXI11_ERR_ABORT;
    // The place may have gone while it waited for the lock.
    if (m_links.size() >= kMaxLinks) return VXI11_ERR_OUT_OF_RESOURCES;
    // Numbers start at 1, as 0 stands for no lock holder. After the largest int they begin again
    // at 1, passing over those still in use.
    do {
        m_lastLid = m_lastLid == std::numeric_limits<int>::max() ? 1 : m_lastLid + 1;
    } while (m_links.contains(m_lastLid));
    lid = m_lastLid;
    m_links[lid].connection = connection;
    if (lockDevice) SetLockHolder(lid);
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::DestroyLink(int connection, int lid)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_links.find(lid);
    if (found == m_links.end() || found->second.connection != connection) return VXI11_ERR_INVALID_LINK;
    if (m_lockHolder == lid) SetLockHolder(0);
    m_links.erase(found);
    m_changed.notify_all();
    return VXI11_ERR_NONE;
}

void DeviceLinkTable::DropConnection(int connection)
{
    const std::lock_guard lock(m_mutex);
    // Releasing the lock in here leaves the map alone, so it does not disturb the erasing.
    std::erase_if(m_links, [&](const auto& entry) {
        if (entry.second.connection != connection) return false;
        if (m_lockHolder == entry.first) SetLockHolder(0);
        return true;
    });
    m_changed.notify_all();
}

void DeviceLinkTable::Stop()
{
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
}

int DeviceLinkTable::Write(int connection, int lid, int flags, unsigned lockTimeout, std::string_view data,
                           unsigned& taken)
{
    taken = 0;
    Call call(*this, connection, lid);
    if (!call.Access(flags, lockTimeout)) return call.Error();
    Link& link = call.TheLink();
    // The bound is tested before the write, not after: a link owing one byte less still takes a
    // whole one, and its answers may carry the total past the bound.
    if (link.owed >= kMaxAnswersOwed) return VXI11_ERR_IO_TIMEOUT;
    const std::string_view part = data.substr(0, kMaxRecvSize);
    taken = static_cast<unsigned>(part.size());
    // The message ends here only if all of it was taken.
    const bool end = (flags & VXI11_FLAG_END) != 0 && part.size() == data.size();
    // Gathered here while the mutex is let go, and queued once it is held again. The link's
    // reference stays good meanwhile, since a map's other insertions and erasures do not move its
    // entries.
    std::vector<std::string> answers;
    const LineFramer::Sink execute = [&](std::string_view message, bool overlong) {
        if (overlong) {
            m_card.RefuseOverlong();
        } else if (std::optional<std::string> answer = m_card.Execute(message, SharedCard::Client::Link)) {
            answers.push_back(*answer + "\n");
        }
    };
    // The card runs without the links' lock: a service request it raises takes that lock to find
    // who listens. Only this link's own connection touches its framer.
    call.Lock().unlock();
    link.framer.Feed(part, execute);
    if (end) link.framer.End(execute);
    call.Lock().lock();
    for (std::string& answer : answers) {
        // Counted before the move, which leaves the string's size unspecified.
        link.owed += answer.size();
        link.answers.push_back(std::move(answer));
    }
    m_changed.notify_all();
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::Read(int connection, int lid, int flags, unsigned lockTimeout, unsigned ioTimeout,
                          unsigned requestSize, int termChar, int& reason, std::string& data)
{
    reason = 0;
    data.clear();
    Call call(*this, connection, lid);
    if (!call.Access(flags, lockTimeout)) return call.Error();
    Link& link = call.TheLink();
    if (!call.WaitUntil(Clock::now() + std::chrono::milliseconds(ioTimeout),
                        [&] { return !link.answers.empty(); }))
        return call.Error() == VXI11_ERR_NONE ? VXI11_ERR_IO_TIMEOUT : call.Error();
    std::string& answer = link.answers.front();
    // A 5-byte answer read with a request size of 3 gives 3 bytes and the request-count reason,
    // leaving 2 bytes owed; a next read of 10 gives those 2 with the end reason. A request size of
    // 5 would give both reasons at once.
    std::size_t count = std::min<std::size_t>(requestSize, answer.size());
    if (flags & VXI11_FLAG_TERMCHRSET) {
        const std::size_t at = answer.find(static_cast<char>(termChar));
        // When the character is absent, find returns npos, which is larger than any count; one
        // beyond the requested bytes does not count either.
        if (at < count) {
            count = at + 1;
            reason |= VXI11_REASON_CHR;
        }
    }
    data = answer.substr(0, count);
    answer.erase(0, count);
    link.owed -= count;
    if (answer.empty()) {
        // This destroys the string that answer refers to, so it must not be used from here on.
        link.answers.pop_front();
        reason |= VXI11_REASON_END;
    }
    if (count == requestSize) reason |= VXI11_REASON_REQCNT;
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::ReadStatusByte(int connection, int lid, int flags, unsigned lockTimeout,
                                    unsigned& statusByte)
{
    statusByte = 0;
    Call call(*this, connection, lid);
    if (!call.Access(flags, lockTimeout)) return call.Error();
    statusByte = static_cast<unsigned>(m_card.StatusByte());
    // Answers are queued by link, so this bit is raised by the calling link's own queue and not by
    // another's.
    if (!call.TheLink().answers.empty()) statusByte |= kMessageAvailable;
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::Clear(int connection, int lid, int flags, unsigned lockTimeout)
{
    Call call(*this, connection, lid);
    if (!call.Access(flags, lockTimeout)) return call.Error();
    call.TheLink().answers.clear();
    // The count goes to 0 along with the answers; left as it was, it could keep Write refusing
    // with nothing there to read.
    call.TheLink().owed = 0;
    call.TheLink().framer.Clear();
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::Accept(int connection, int lid, int flags, unsigned lockTimeout)
{
    Call call(*this, connection, lid);
    return call.Access(flags, lockTimeout) ? VXI11_ERR_NONE : call.Error();
}

int DeviceLinkTable::Lock(int connection, int lid, int flags, unsigned lockTimeout)
{
    Call call(*this, connection, lid);
    if (!call.Access(flags, lockTimeout)) return call.Error();
    // Access has left the lock either free or this link's own, so no other holder is displaced.
    // Locks are not counted: one Unlock frees it however often it was taken.
    SetLockHolder(lid);
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::Unlock(int connection, int lid)
{
    Call call(*this, connection, lid);
    // Access is not asked, so a lock held elsewhere gives the no-lock error at once instead of a
    // wait.
    if (!call.Found()) return call.Error();
    if (m_lockHolder != lid) return VXI11_ERR_NO_LOCK;
    SetLockHolder(0);
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::EnableServiceRequest(int connection, int lid, bool enable, std::string_view handle)
{
    Call call(*this, connection, lid);
    if (!call.Found()) return call.Error();
    call.TheLink().serviceRequests = enable;
    call.TheLink().handle = enable ? std::string(handle) : std::string();
    return VXI11_ERR_NONE;
}

int DeviceLinkTable::Abort(int lid)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_links.find(lid);
    if (found == m_links.end()) return VXI11_ERR_INVALID_LINK;
    // No Call is built here: its constructor would reset the very marks of the call to be ended
    // and would refuse another connection. With no call in progress the abort succeeds and does
    // nothing.
    if (found->second.inCall) {
        found->second.aborted = true;
        m_changed.notify_all();
    }
    return VXI11_ERR_NONE;
}

std::vector<DeviceLinkTable::ServiceRequestTarget> DeviceLinkTable::ServiceRequestTargets()
{
    // The targets are copies, usable after the mutex is released. A connection with two enabled
    // links appears twice.
    const std::lock_guard lock(m_mutex);
    std::vector<ServiceRequestTarget> targets;
    for (const auto& [lid, link] : m_links) {
        if (link.serviceRequests) targets.push_back({link.connection, link.handle});
    }
    return targets;
}

}  // namespace kvm4410
