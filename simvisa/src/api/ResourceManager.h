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
    // The type of an event object, for VI_ATTR_EVENT_TYPE; false when `object` is none.
    bool EventType(ViObject object, ViEventType& type);
    // A device that reports its own service requests (over VXI-11) requested service of this
    // session; its handlers are called by the next RunHandlers on this thread.
    void SessionServiceRequest(ViSession session);
    // Calls the handlers that the service requests raised on this thread owe, outside every lock.
    void RunHandlers();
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
        ViEventType type = 0;
    };

    ViStatus Load();
    // A device of `resource` requested service: every session on it hears of it.
    void ServiceRequest(const Resource* resource);
    ViEvent NewEvent(ViSession session, ViEventType type);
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
};

}  // namespace simvisa
