#pragma once
// The library's one state: the loaded rack, the resource-manager sessions, the instrument
// sessions and the find lists. Every handle is unique for the life of the process.
//
// The description is read by viOpenDefaultRM when no resource-manager session is open and none
// has been loaded from the same SIMVISA_CONFIG before, so that a program and its driver, opening
// their own managers one after the other, see the same instruments in the same state.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "api/AsyncJobs.h"
#include "api/Events.h"
#include "api/Session.h"
#include "rack/Rack.h"
#include "visa_types.h"

namespace simvisa {

// What viParseRsrcEx tells of a resource name.
struct ParsedResource {
    ViUInt16 interfaceType = 0;
    ViUInt16 board = 0;
    std::string resourceClass;
    std::string expandedName;  // canonical, without the alias
    std::string alias;         // the described resource's alias, if it has one
};

class ResourceManager {
public:
    static ResourceManager& Instance();

    ViStatus OpenDefault(ViSession* manager);
    ViStatus Find(ViSession manager, const char* expression, ViFindList* findList, ViUInt32* count,
                  char* description);
    ViStatus FindNext(ViFindList findList, char* description);
    // A described resource by any of its names, or a TCPIP SOCKET; with a lock if `mode` asks for
    // one, waited for up to `openTimeout`.
    ViStatus Open(ViSession manager, const char* name, ViAccessMode mode, ViUInt32 openTimeout,
                  ViSession* session);
    ViStatus Parse(ViSession manager, const char* name, ParsedResource& parsed);
    ViStatus Close(ViObject object);
    // viWaitOnEvent: an event object for the event that the session's queue gave.
    ViStatus Wait(ViSession session, ViEventType type, ViUInt32 timeout, ViEventType* received,
                  ViEvent* event);
    // An attribute of an event object: VI_ERROR_INV_OBJECT when `object` is no event.
    ViStatus EventAttribute(ViObject object, ViAttr attribute, void* state);
    // The session's event happened (an I/O completion, an exception): its handlers are called by
    // the next RunHandlers on this thread.
    void Raise(ViSession session, const Occurrence& occurrence);
    // A device that reports its own service requests (over VXI-11) requested service of this
    // session; its handlers are called by the next RunHandlers on this thread.
    void SessionServiceRequest(ViSession session);
    // Calls the handlers that the service requests raised on this thread owe, outside every lock.
    void RunHandlers();
    AsyncJobs& Jobs() { return m_jobs; }
    // Null unless `object` is an open instrument session.
    std::shared_ptr<Session> FindSession(ViObject object);
    bool IsObject(ViObject object);

private:
    struct FindList {
        ViSession manager = 0;
        std::vector<std::string> names;
        std::size_t next = 0;
    };

    struct EventObject {
        ViSession session = 0;
        Occurrence occurrence;
    };

    ViStatus Load();
    // A device of `resource` requested service: every session on it hears of it.
    void ServiceRequest(const Resource* resource);
    ViEvent NewEvent(ViSession session, const Occurrence& occurrence);
    ViStatus CloseLocked(ViObject object, std::vector<ViSession>& closed,
                         std::vector<std::shared_ptr<Session>>& closing);
    ViObject NewHandle();
    bool IsManager(ViSession manager) const;

    std::mutex m_mutex;
    std::shared_ptr<const Rack> m_rack;
    std::string m_rackSource;  // the SIMVISA_CONFIG that m_rack came from, "" for the bundled one
    std::set<ViSession> m_managers;
    std::map<ViSession, std::shared_ptr<Session>> m_sessions;
    std::map<ViFindList, FindList> m_findLists;
    std::map<ViEvent, EventObject> m_eventObjects;
    ViObject m_nextHandle = 1;
    // A transfer's end is its session's event, its handlers called on the transfer's thread. Its
    // id comes from the handles' count, so that no id names a job and another object at once.
    AsyncJobs m_jobs{[this](ViSession session, const Occurrence& occurrence) {
                         Raise(session, occurrence);
                         RunHandlers();
                     },
                     [this] {
                         std::lock_guard lock(m_mutex);
                         return NewHandle();
                     }};
};

}  // namespace simvisa
