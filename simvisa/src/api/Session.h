#pragma once
// An instrument session: the resource it was opened on, its settings, its locks and events, and
// the instrument at the other end (transports/Instrument.h), whatever reaches it. Callers hold
// m_mutex around every call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "api/Events.h"
#include "locks/LockRegistry.h"
#include "rack/Rack.h"
#include "transports/Instrument.h"
#include "visa_types.h"

namespace simvisa {

class Session {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr ViUInt32 kDefaultTimeout = IoSettings::kDefaultTimeout;

    Session(std::shared_ptr<const Rack> rack, std::shared_ptr<const Resource> resource, ViSession manager,
            std::unique_ptr<Instrument> instrument);
    // Its locks go with it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The handle that names it, once it has one; its locks are held under it.
    void SetHandle(ViSession handle) { m_lockHolder.session = handle; }
    // Called when the device requests service after one of this session's messages.
    void SetServiceRequestSink(const std::function<void()>& sink)
    {
        m_instrument->SetServiceRequestSink(sink);
    }

    // Reaches the instrument, within the time-out; says why not (diagnostics/Say.h).
    ViStatus Connect();
    ViStatus Write(const unsigned char* buffer, ViUInt32 count, ViUInt32& written);
    ViStatus Read(unsigned char* buffer, ViUInt32 count, ViUInt32& read);
    ViStatus ReadStatusByte(ViUInt16& status);
    ViStatus AssertTrigger(ViUInt16 protocol);
    ViStatus ControlRen(ViUInt16 mode);
    ViStatus GetAttribute(ViAttr attribute, void* state) const;
    ViStatus SetAttribute(ViAttr attribute, ViAttrState state);
    // viFlush: the buffers that the mask names are flushed or discarded.
    ViStatus Flush(ViUInt16 mask);
    // viClear: the device forgets the message it was taking in and the answers it still owed,
    // and the session drops every answer it holds, those still on their way included.
    ViStatus Clear();

    // viLock and viUnlock; `key` as LockRegistry::Lock has it.
    ViStatus Lock(ViAccessMode type, ViUInt32 timeout, std::string& key);
    ViStatus Unlock();
    // Waits, within the session's time-out, until no other session's lock keeps it from its
    // instrument: VI_ERROR_RSRC_LOCKED if one still does then.
    ViStatus WaitForAccess();

    Events& GetEvents() { return m_events; }
    // After the events' mechanisms change: a device that reports its service requests on its
    // own is asked to once the session wants them.
    ViStatus FollowEvents();
    ViUInt32 Timeout() const { return m_settings.timeout; }
    ViSession Manager() const { return m_manager; }
    const Resource& GetResource() const { return *m_resource; }
    // In the child of a fork(): a call that another thread of the parent was making on the
    // session does not go on here, so its lock on the session goes.
    void AfterFork() { new (&m_mutex) std::mutex; }

    std::mutex m_mutex;

private:
    std::shared_ptr<const Rack> m_rack;  // keeps the resource's devices alive
    std::shared_ptr<const Resource> m_resource;
    ViSession m_manager;

    struct Value {
        std::int64_t number = 0;
        std::string text;
    };
    std::optional<Value> AttributeValue(ViAttr attribute) const;
    ViStatus SetSetting(ViAttr attribute, ViAttrState state);

    IoSettings m_settings;
    Events m_events;
    LockRegistry::Holder m_lockHolder;
    std::unique_ptr<Instrument> m_instrument;
};

}  // namespace simvisa
