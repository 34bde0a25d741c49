/*
 * Keeps the tables of managers, sessions, find lists and event objects behind the VISA calls, all
 * guarded by one mutex and numbered from one counter. OpenDefault loads the rack and gives the
 * manager handle that Find, Parse and Open ask for; Open builds a session, connects it with the
 * mutex free and only then enters it in the tables. Events take two steps: raising one under the
 * mutex queues its handler calls on the raising thread, and RunHandlers makes those calls later
 * with the mutex released. Searches, connections, lock waits and event waits also run outside it.
 */
#include "api/ResourceManager.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/Instruments.h"
#include "diagnostics/Say.h"
#include "diagnostics/Trace.h"
#include "net/HostBroadcast.h"
#include "rack/FindExpression.h"
#include "rack/ResourceName.h"
#include "yaml/YamlReading.h"

namespace simvisa {

namespace {

// A thread waiting on a closed session's events would otherwise wait on, forever if its
// time-out is infinite.
void EndWaits(Session& session)
{
    session.GetEvents().Disable(VI_ALL_ENABLED_EVENTS, VI_ALL_MECH);
}

// Whether a search expression names the TCPIP interface, as one that looks for LAN instruments
// does (`TCPIP?*::INSTR`); `?*INSTR` does not.
bool NamesTcpip(std::string_view expression)
{
    constexpr std::string_view kTcpip = "TCPIP";
    // Only the expression's characters are raised to upper case, so the sought text must stay in
    // capitals; `tcpip?*::instr` is found too. The cast matters because toupper is undefined for
    // negative char values.
    return std::search(expression.begin(), expression.end(), kTcpip.begin(), kTcpip.end(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }) !=
           expression.end();
}

// The hosts that answered the broadcast, as their LAN instruments' names, where `pattern` takes
// them and the search has not listed them already.
void AddBroadcastHosts(std::chrono::milliseconds wait, const LinearRegex& pattern,
                       std::vector<std::string>& names)
{
    for (const std::string& host : BroadcastForVxi11Hosts(wait)) {
        std::string name = "TCPIP0::" + host + "::inst0::INSTR";
        // The list searched includes names added by this loop, so a host that answers twice is
        // listed once.
        if (pattern.Matches(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
}

// The caller's buffer must hold VI_FIND_BUFLEN bytes: a longer name is cut to fit with its
// terminator. Null means that the caller does not want the name.
void CopyName(const std::string& name, char* description)
{
    if (!description) return;
    std::snprintf(description, VI_FIND_BUFLEN, "%s", name.c_str());
}

}  // namespace

// The static's initialiser runs once even if several threads make the first call together, so the
// fork handlers are registered only once.
ResourceManager& ResourceManager::Instance()
{
    // Never destroyed: a program may close its sessions while its own statics are torn down.
    static ResourceManager* instance = [] {
        auto* manager = new ResourceManager;
        // The forking thread holds the tables through fork(): a child never finds them, or a
        // session, locked by a thread that it does not have.
        pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                       [] {
                           // The child's copy of the mutex is still locked from before the fork,
                           // so every session is adjusted before it is released. Parent and child
                           // each unlock their own copy.
                           ResourceManager& child = Instance();
                           for (const auto& entry : child.m_sessions) entry.second->AfterFork();
                           child.m_mutex.unlock();
                       });
        return manager;
    }();
    return *instance;
}

// Call with m_mutex held. Since all tables draw on this one counter, a number found in one table
// is in no other, which lets Close and IsObject try them in turn. Counting starts at 1, which
// keeps VI_NULL free to mean no object.
ViObject ResourceManager::NewHandle()
{
    return m_nextHandle++;
}

// Call with m_mutex held; the answer can change as soon as it is released.
bool ResourceManager::IsManager(ViSession manager) const
{
    return m_managers.contains(manager);
}

// Call with m_mutex held and no manager open, as OpenDefault does: replacing the rack under open
// managers would change what their searches see.
ViStatus ResourceManager::Load()
{
    const char* config = std::getenv("SIMVISA_CONFIG");
    const std::string source = config ? config : "";
    // The comparison is by path, not by content: a description edited in place is not read again
    // while its rack is loaded. An unset variable and an empty one count as the same source.
    if (m_rack && source == m_rackSource) return VI_SUCCESS;
    Trace::Reopen();
    try {
        m_rack = source.empty() ? Rack::LoadDefault() : Rack::LoadFile(source);
        m_rackSource = source;
        return VI_SUCCESS;
    } catch (const DescriptionError& error) {
        // With no rack left, the next call tries again even if the path is the one in
        // m_rackSource.
        m_rack.reset();
        Say(error.what());
        return VI_ERROR_SYSTEM_ERROR;
    }
}

ViStatus ResourceManager::OpenDefault(ViSession* manager)
{
    if (!manager) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(m_mutex);
    *manager = VI_NULL;
    // While a manager is open the rack stays as it is, even if SIMVISA_CONFIG has changed since.
    if (m_managers.empty()) {
        if (const ViStatus status = Load(); status < 0) return status;
    }
    ViStatus result = VI_SUCCESS;
    // A described fault below zero ends the call with no handle made; any other value becomes the
    // status of a call that succeeds. Find, FindNext and Open treat their faults the same way.
    if (m_rack->m_openDefaultRMFault) {
        result = *m_rack->m_openDefaultRMFault;
        if (result < 0) return result;
    }
    *manager = NewHandle();
    m_managers.insert(*manager);
    return result;
}

ViStatus ResourceManager::Find(ViSession manager, const char* expression, ViFindList* findList,
                               ViUInt32* count, char* description)
{
    // Outputs are cleared before any check, so a failed search leaves a null list, a count of 0
    // and an empty name. Each of the three pointers may be null.
    if (findList) *findList = VI_NULL;
    if (count) *count = 0;
    if (description) description[0] = '\0';
    ViStatus result = VI_SUCCESS;
    std::shared_ptr<const Rack> rack;
    {
        std::lock_guard lock(m_mutex);
        if (!IsManager(manager)) return VI_ERROR_INV_OBJECT;
        if (!expression) return VI_ERROR_INV_EXPR;
        if (m_rack->m_findRsrcFault) {
            result = *m_rack->m_findRsrcFault;
            if (result < 0) return result;
        }
        // The copied pointer keeps this rack alive through the search, even if the managers close
        // meanwhile and another rack is loaded.
        rack = m_rack;
    }
    // The search runs outside the lock, so that no other session's calls wait for it.
    const std::string_view text(expression, strnlen(expression, kMaxPatternLength + 1));
    // The text was cut at one character past the limit: an over-long expression still shows as too
    // long, yet memory is not read far beyond it.
    const std::optional<LinearRegex> pattern = CompileFindExpression(text);
    if (!pattern) return VI_ERROR_INV_EXPR;
    FindList list;
    list.manager = manager;
    list.names = rack->NamesMatching(*pattern);
    // The network is asked only if a wait is set and the expression names TCPIP, so a plain
    // `?*INSTR` costs no broadcast.
    if (const auto wait = BroadcastWait(rack->m_broadcastWait); wait && NamesTcpip(text))
        AddBroadcastHosts(*wait, *pattern, list.names);
    if (list.names.empty()) return VI_ERROR_RSRC_NFOUND;
    std::lock_guard lock(m_mutex);
    if (!IsManager(manager)) return VI_ERROR_INV_OBJECT;  // closed meanwhile
    if (count) *count = static_cast<ViUInt32>(list.names.size());
    CopyName(list.names[0], description);
    // The first name has already been handed out, so FindNext starts at index 1. With three names,
    // count is 3, Find gives names[0], two FindNext calls give names[1] and names[2], and a third
    // returns VI_ERROR_RSRC_NFOUND.
    list.next = 1;
    // Without a place for the handle the caller could never close the list, so none is kept.
    if (findList) {
        *findList = NewHandle();
        m_findLists[*findList] = std::move(list);
    }
    return result;
}

ViStatus ResourceManager::FindNext(ViFindList findList, char* description)
{
    std::lock_guard lock(m_mutex);
    if (description) description[0] = '\0';
    const auto found = m_findLists.find(findList);
    if (found == m_findLists.end()) return VI_ERROR_INV_OBJECT;
    ViStatus result = VI_SUCCESS;
    // m_rack is set here: a find list lives no longer than its manager, and a manager is entered
    // only after a successful load.
    if (m_rack->m_findNextFault) {
        result = *m_rack->m_findNextFault;
        if (result < 0) return result;
    }
    FindList& list = found->second;
    // An exhausted list stays in the table until it or its manager is closed, so further calls
    // give the same answer.
    if (list.next >= list.names.size()) return VI_ERROR_RSRC_NFOUND;
    CopyName(list.names[list.next++], description);
    return result;
}

ViStatus ResourceManager::Parse(ViSession manager, const char* name, ParsedResource& parsed)
{
    std::lock_guard lock(m_mutex);
    if (!IsManager(manager)) return VI_ERROR_INV_OBJECT;
    if (!name) return VI_ERROR_INV_RSRC_NAME;
    // The rack is asked first because an alias need not follow the grammar of resource names. An
    // undescribed name is still parsed if it is well formed, and then parsed.alias is left
    // untouched.
    const std::shared_ptr<const Resource> resource = m_rack->Find(name);
    std::optional<ResourceName> resourceName = resource ? resource->parsed : ParseResourceName(name);
    if (!resourceName) return VI_ERROR_INV_RSRC_NAME;
    parsed.interfaceType = resourceName->interfaceType;
    parsed.board = static_cast<ViUInt16>(resourceName->board);
    parsed.resourceClass = resourceName->resourceClass;
    parsed.expandedName = resourceName->Canonical();
    if (resource) parsed.alias = resource->alias;
    return VI_SUCCESS;
}

ViStatus ResourceManager::Open(ViSession manager, const char* name, ViAccessMode mode, ViUInt32 openTimeout,
                               ViSession* session)
{
    if (!session) return VI_ERROR_INV_PARAMETER;
    *session = VI_NULL;
    // At most one kind of lock may be asked for, and VI_LOAD_CONFIG is accepted without effect
    // here. Mode 5 (exclusive lock plus load config) gives lockType 1 and passes; 3 asks for both
    // locks and 8 is an unknown bit, so both are refused.
    const ViAccessMode lockType = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK);
    if ((mode & ~(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) ||
        lockType == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
        return VI_ERROR_INV_ACC_MODE;
    std::shared_ptr<Session> opened;
    ViStatus result = VI_SUCCESS;
    {
        std::lock_guard lock(m_mutex);
        if (!IsManager(manager)) return VI_ERROR_INV_OBJECT;
        if (!name) return VI_ERROR_INV_RSRC_NAME;
        // Read no further than a name may reach.
        const std::string_view text(name, strnlen(name, kMaxResourceNameLength + 1));
        const std::optional<ResourceName> parsed = ParseResourceName(text);
        // The rack goes first, so a described name opens as described even if it also reads as a
        // network address. Only undescribed socket and VXI-11 names get a resource made from the
        // name itself; any other well-formed name is VI_ERROR_RSRC_NFOUND.
        std::shared_ptr<const Resource> resource = m_rack->Find(text);
        if (!resource && !parsed) return VI_ERROR_INV_RSRC_NAME;
        if (!resource && parsed->IsSocket()) resource = Resource::Socket(std::string(text), *parsed);
        if (!resource && parsed->IsVxi11()) resource = Resource::Vxi11(std::string(text), *parsed);
        if (!resource) return VI_ERROR_RSRC_NFOUND;
        if (resource->openFault) {
            result = *resource->openFault;
            if (result < 0) return result;
        }
        opened = std::make_shared<Session>(m_rack, resource, manager, InstrumentFor(resource));
    }
    // Connecting may take a while; the tables stay free meanwhile.
    if (const ViStatus status = opened->Connect(); status < 0) return status;
    ViSession handle = VI_NULL;
    {
        std::lock_guard tables(m_mutex);
        // The manager may have closed while the link was being made. Entering the session now
        // would leave it without an owner that closes it, so it is dropped instead.
        if (!IsManager(manager)) return VI_ERROR_INV_OBJECT;
        handle = NewHandle();
        opened->SetHandle(handle);
        // The pointer serves as an identity for ServiceRequest to compare; the session itself
        // keeps the resource alive.
        const Resource* resource = &opened->GetResource();
        opened->SetServiceRequestSink([this, resource] { ServiceRequest(resource); });
        m_sessions[handle] = opened;
    }
    // Locking may wait up to openTimeout, so it happens with m_mutex free; otherwise the lock's
    // holder could not close its session meanwhile.
    if (lockType != VI_NO_LOCK) {
        std::string key;
        if (const ViStatus locked = opened->Lock(lockType, openTimeout, key); locked < 0) {
            // The session is already in the tables, so it has to leave through Close. The caller's
            // *session is still VI_NULL.
            Close(handle);
            return locked;
        }
    }
    *session = handle;
    return result;
}

ViStatus ResourceManager::Close(ViObject object)
{
    // Handles and sessions are collected separately: EndSessions needs the handles, while the
    // pointers keep the sessions alive until this function returns.
    std::vector<ViSession> closed;
    std::vector<std::shared_ptr<Session>> closing;  // destroyed after the lock is released
    const ViStatus status = CloseLocked(object, closed, closing);
    // Their transfers take the manager's lock to end, so they are waited for outside it.
    m_jobs.EndSessions(closed);
    return status;
}

ViStatus ResourceManager::CloseLocked(ViObject object, std::vector<ViSession>& closed,
                                      std::vector<std::shared_ptr<Session>>& closing)
{
    std::lock_guard lock(m_mutex);
    if (const auto session = m_sessions.find(object); session != m_sessions.end()) {
        closed.push_back(object);
        // The pointer is moved out before the erase, so that dropping the table entry does not
        // destroy the session under the lock.
        closing.push_back(std::move(session->second));
        m_sessions.erase(session);
        EndWaits(*closing.back());
        std::erase_if(m_eventObjects, [&](const auto& event) { return event.second.session == object; });
        return VI_SUCCESS;
    }
    // A handle is in one table at most, so the order of these attempts does not change the result.
    if (m_findLists.erase(object) || m_eventObjects.erase(object)) return VI_SUCCESS;
    if (!m_managers.erase(object)) return VI_ERROR_INV_OBJECT;
    // Closing a resource manager closes everything opened through it.
    std::erase_if(m_sessions, [&](auto& entry) {
        // The predicate also does the closing: an entry whose session is moved out must return
        // true, or a null session would stay in the table.
        if (entry.second->Manager() != object) return false;
        EndWaits(*entry.second);
        closed.push_back(entry.first);
        closing.push_back(std::move(entry.second));
        return true;
    });
    // This has to follow the erasing of the sessions, since an event is recognised as orphaned by
    // its session's absence from the table.
    std::erase_if(m_eventObjects,
                  [&](const auto& event) { return !m_sessions.contains(event.second.session); });
    std::erase_if(m_findLists, [&](const auto& entry) { return entry.second.manager == object; });
    return VI_SUCCESS;
}

namespace {

// The handlers that the events raised on this thread have to call once its call lets go of its
// locks, with the session and the event.
struct HandlerCall {
    // A handle rather than a pointer, so that RunHandlers can tell that the session has closed
    // since.
    ViSession session;
    Events::Handler handler;
    Occurrence occurrence;
};
// One list per thread, so it needs no lock; a call queued here waits until this same thread comes
// to RunHandlers.
thread_local std::vector<HandlerCall> t_handlerCalls;

}  // namespace

// Takes m_mutex, which is not recursive, so the sink that leads here must not be called with it
// held.
void ResourceManager::ServiceRequest(const Resource* resource)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [handle, session] : m_sessions) {
        // Resources are compared by address, so sessions that share one Resource object all hear
        // of the request, while an equal name in another object does not count.
        if (&session->GetResource() != resource) continue;
        for (const auto& handler : session->GetEvents().ServiceRequest())
            t_handlerCalls.push_back({handle, handler, Occurrence::ServiceRequest()});
    }
}

void ResourceManager::SessionServiceRequest(ViSession session)
{
    Raise(session, Occurrence::ServiceRequest());
}

void ResourceManager::Raise(ViSession session, const Occurrence& occurrence)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(session);
    // A transfer or a device may report after its session has closed; the event is then dropped.
    if (found == m_sessions.end()) return;
    for (const auto& handler : found->second->GetEvents().Raise(occurrence))
        t_handlerCalls.push_back({session, handler, occurrence});
}

// Call with m_mutex held. The occurrence is copied, so its attributes stay readable for as long as
// the event object exists.
ViEvent ResourceManager::NewEvent(ViSession session, const Occurrence& occurrence)
{
    const ViEvent event = NewHandle();
    m_eventObjects[event] = {session, occurrence};
    return event;
}

void ResourceManager::RunHandlers()
{
    // The list is emptied before the first call, so a handler that calls back into the library and
    // reaches RunHandlers again does not repeat these.
    const auto calls = std::exchange(t_handlerCalls, {});
    for (const auto& [session, handler, occurrence] : calls) {
        ViEvent event = VI_NULL;
        {
            std::lock_guard lock(m_mutex);
            // An earlier handler in this batch may have closed the session; its remaining calls
            // are skipped.
            if (!m_sessions.contains(session)) continue;
            event = NewEvent(session, occurrence);
        }
        // No lock is held here, so the handler may itself call the library, even to close its
        // session.
        handler.function(session, occurrence.type, event, handler.userHandle);
        // The event's context lasts as long as its handler runs.
        std::lock_guard lock(m_mutex);
        // Erasing does nothing if the handler has already closed the event or its session.
        m_eventObjects.erase(event);
    }
}

ViStatus ResourceManager::Wait(ViSession session, ViEventType type, ViUInt32 timeout, ViEventType* received,
                               ViEvent* event)
{
    // The shared pointer keeps the session, and the queue being waited on, alive if another thread
    // closes it meanwhile.
    const std::shared_ptr<Session> waiting = FindSession(session);
    if (!waiting) return VI_ERROR_INV_OBJECT;
    Occurrence got;
    // The wait must not hold m_mutex: Raise and Close need it to deliver the event or to end the
    // wait.
    const ViStatus status = waiting->GetEvents().Wait(type, timeout, got);
    std::lock_guard lock(m_mutex);
    // Closed meanwhile: its events went with it, and no event may outlive it.
    if (!m_sessions.contains(session)) return VI_ERROR_INV_OBJECT;
    // Checked after the session's presence, so a wait ended by closing reports VI_ERROR_INV_OBJECT
    // and not the queue's own status.
    if (status < 0) return status;
    if (received) *received = got.type;
    const ViEvent created = NewEvent(session, got);
    // Without a place to put the event the caller cannot close it, so none is kept.
    if (event) {
        *event = created;
    } else {
        m_eventObjects.erase(created);
    }
    return status;
}

ViStatus ResourceManager::EventAttribute(ViObject object, ViAttr attribute, void* state)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_eventObjects.find(object);
    if (found == m_eventObjects.end()) return VI_ERROR_INV_OBJECT;
    const Occurrence& occurrence = found->second.occurrence;
    // Status and operation name belong to completions and exceptions; job id, buffer and counts to
    // completions alone. Asked of another event, they break out to VI_ERROR_NSUP_ATTR and leave
    // `state` unwritten.
    const bool completion = occurrence.type == VI_EVENT_IO_COMPLETION;
    const bool exception = occurrence.type == VI_EVENT_EXCEPTION;
    switch (attribute) {
        case VI_ATTR_EVENT_TYPE:
            *static_cast<ViEventType*>(state) = occurrence.type;
            return VI_SUCCESS;
        case VI_ATTR_STATUS:
            if (!completion && !exception) break;
            *static_cast<ViStatus*>(state) = occurrence.status;
            return VI_SUCCESS;
        case VI_ATTR_OPER_NAME:
            if (!completion && !exception) break;
            // The caller's buffer must have room for VI_FIND_BUFLEN bytes.
            std::snprintf(static_cast<char*>(state), VI_FIND_BUFLEN, "%s", occurrence.operation.c_str());
            return VI_SUCCESS;
        case VI_ATTR_JOB_ID:
            if (!completion) break;
            *static_cast<ViJobId*>(state) = occurrence.jobId;
            return VI_SUCCESS;
        case VI_ATTR_BUFFER:
            if (!completion) break;
            *static_cast<ViAddr*>(state) = occurrence.buffer;
            return VI_SUCCESS;
        case VI_ATTR_RET_COUNT_32:
            if (!completion) break;
            *static_cast<ViUInt32*>(state) = static_cast<ViUInt32>(occurrence.count);
            return VI_SUCCESS;
        case VI_ATTR_RET_COUNT_64:
            if (!completion) break;
            *static_cast<ViUInt64*>(state) = occurrence.count;
            return VI_SUCCESS;
        default:
            break;
    }
    return VI_ERROR_NSUP_ATTR;
}

// The returned pointer keeps the session usable for the caller's current call even if Close takes
// it out of the table meanwhile.
std::shared_ptr<Session> ResourceManager::FindSession(ViObject object)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(object);
    return found == m_sessions.end() ? nullptr : found->second;
}

bool ResourceManager::IsObject(ViObject object)
{
    std::lock_guard lock(m_mutex);
    return m_sessions.contains(object) || m_findLists.contains(object) || m_managers.contains(object) ||
           m_eventObjects.contains(object);
}

}  // namespace simvisa
