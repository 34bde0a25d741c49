#pragma once
// An instrument session: the resource it was opened on, its time-out, the answers it has not yet
// read, and the faults of its resource applied to each message that passes.
//
// A session's I/O goes one of three ways: to a simulated device in this process, as messages over
// a raw TCP socket (kvm4410-sim's protocol), or over a VXI-11 link to a network instrument or a
// gateway. The first two share the message path: messages end at the device's query terminator or
// at the end of a write (VISA sends END with the last byte), except towards a TCP instrument, where
// only the terminator ends them, and the resource's faults apply to each. VXI-11 carries END and
// the device's own clear, status byte, trigger, remote/local and exclusive lock. A session whose
// connection or link was lost makes a new one at its next I/O. Callers hold m_mutex around every
// call.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "LineFramer.h"
#include "api/Events.h"
#include "locks/LockRegistry.h"
#include "rack/Rack.h"
#include "transports/TcpConnection.h"
#include "transports/Vxi11Device.h"
#include "visa_types.h"

namespace simvisa {

class Session {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr ViUInt32 kDefaultTimeout = 2000;

    Session(std::shared_ptr<const Rack> rack, std::shared_ptr<const Resource> resource, ViSession manager);
    // Its locks go with it.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The handle that names it, once it has one; its locks are held under it.
    void SetHandle(ViSession handle) { m_lockHolder.session = handle; }
    // Called when the device requests service after one of this session's messages.
    void SetServiceRequestSink(std::function<void()> sink) { m_serviceRequestSink = std::move(sink); }

    // Reaches the instrument: for a TCP resource, connects within the time-out.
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
    // After the events' mechanisms change: a VXI-11 device is asked to report its service
    // requests once the session wants them.
    ViStatus FollowEvents();
    ViUInt32 Timeout() const { return m_settings.timeout; }
    ViSession Manager() const { return m_manager; }
    const Resource& GetResource() const { return *m_resource; }
    // In the child of a fork(): a call that another thread of the parent was making on the
    // session does not go on here, so its lock on the session goes.
    void AfterFork() { new (&m_mutex) std::mutex; }

    std::mutex m_mutex;

private:
    ViStatus Pass(std::string_view message, bool overlong, Clock::time_point deadline);
    ViStatus Deliver(std::string_view message, bool overlong, Clock::time_point deadline,
                     Clock::time_point arrives = {});
    void Answer(std::string text, Clock::time_point arrives);
    // `failure`, given at the open only, is told why none could be had.
    ViStatus Reach(Clock::time_point deadline, bool sending, std::string* failure = nullptr);
    ViStatus Checked(ViStatus status);
    bool OverVxi11() const { return m_resource->kind == Resource::Kind::Vxi11; }
    bool OverSocket() const { return m_resource->kind == Resource::Kind::Socket; }
    // Either kind of TCP instrument, each reached through m_tcp.
    bool OverTcp() const { return OverSocket() || m_resource->kind == Resource::Kind::Tcp; }
    // A plain SCPI socket's operations.
    ViStatus SocketWrite(const unsigned char* buffer, ViUInt32 count, ViUInt32& written);
    ViStatus SocketRead(unsigned char* buffer, ViUInt32 count, ViUInt32& read);
    ViStatus SocketStatusByte(ViUInt16& status);
    ViStatus SocketClear();
    ViStatus SocketTrigger();
    // One of the 488.2 strings, with the termination character.
    ViStatus SendStrsCommand(std::string_view command, Clock::time_point deadline);
    // The VXI-11 link, made anew when there is none or it was lost; each step of making it waits
    // up to the session's time-out, none past `limit` (an I/O's deadline). `failure` as for Reach.
    // Where a lock was held on the lost link, the first call after fails with
    // VI_ERROR_SESN_NLOCKED.
    ViStatus ReachLink(Clock::time_point limit, std::string* failure = nullptr);
    ViStatus WithLink(const std::function<ViStatus(Vxi11Device&)>& call);
    // The device let go of its lock with a lost link, so simvisa's exclusive lock goes at once too:
    // the exclusion it stood for was broken.
    void LetLostLockGo();
    static bool WaitUntil(Clock::time_point from, Clock::time_point deadline);
    Clock::time_point Deadline() const;

    struct PendingAnswer {
        std::string text;  // whole, with its terminator
        Clock::time_point arrives;
    };

    std::shared_ptr<const Rack> m_rack;  // keeps the resource's devices alive
    std::shared_ptr<const Resource> m_resource;
    ViSession m_manager;
    // The attributes that each session sets for itself.
    struct Settings {
        ViUInt32 timeout = kDefaultTimeout;
        ViUInt8 termChar = '\n';
        bool termCharEnabled = false;
        bool sendEnd = true;
        bool suppressEnd = false;
        bool dmaAllowed = false;
        bool noDelay = true;
        bool keepAlive = false;
        ViUInt16 ioProtocol = VI_PROT_NORMAL;
    };
    struct Value {
        std::int64_t number = 0;
        std::string text;
    };
    std::optional<Value> AttributeValue(ViAttr attribute) const;
    ViStatus SetSetting(ViAttr attribute, ViAttrState state);
    ViStatus ReadAnswers(unsigned char* buffer, ViUInt32 count, ViUInt32& read, Clock::time_point deadline);

    Settings m_settings;
    ViInt16 m_renState = VI_STATE_UNKNOWN;
    Events m_events;
    std::function<void()> m_serviceRequestSink;
    LockRegistry::Holder m_lockHolder;
    kvm4410::LineFramer m_framer;
    std::unique_ptr<TcpConnection> m_tcp;
    std::unique_ptr<Vxi11Device> m_link;
    unsigned m_exclusiveLocks = 0;         // VISA's nested exclusive locks: the first holds the device's
    std::uint32_t m_interruptToken = 0;    // the handle of this session's service requests, 0 before any
    bool m_requestsOnLink = false;         // the link's device reports them
    bool m_lockLost = false;               // with a lost link, not yet told
    std::deque<PendingAnswer> m_answers;   // in the order they come
    std::size_t m_answerOffset = 0;        // bytes of the front answer already read
    Clock::time_point m_tcpAnswersFrom{};  // a delayed answer over TCP makes reads wait until then
};

}  // namespace simvisa
