#pragma once
// The card as VXI-11 clients see it: their links, each with the answers the card owes it and the
// message it is taking in, the device's one exclusive lock, and service-request handles. The RPC
// plumbing is Vxi11Server's; this holds what the calls mean. Every call returns a VXI-11 error
// code (vxi11.h's VXI11_ERR_*).
//
// Semantics a client can count on: a message ends at a device_write with the end flag or at a
// line feed; device_read returns one answer at most, waiting up to its io_timeout for one (error
// 15), with END when the answer is complete, the termination character when asked for and found,
// the request count when reached; a link that owes kMaxAnswersOwed bytes of answers or more
// takes no write (error 15, nothing taken) until they are read or cleared, as a device whose
// output queue is full stops taking input; device_clear drops the answers owed and the
// half-received message; a lock held by another link fails a call with error 11 unless it waits (waitlock)
// and the lock comes free within lock_timeout; a link's waiting call ends with error 23 when device_abort
// arrives for it, or when its connection's peer hangs up; at most kMaxLinks links at once, a link destroyed
// (or a connection dropped) gives its place and its lock back at once. While a link holds the lock, the card
// takes no change from its other clients (SharedCard.h).
//
// A connection is named by its socket, which the server closes only after DropConnection: a wait
// watches it, so that a call whose client has gone ends at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "LineFramer.h"
#include "SharedCard.h"

namespace kvm4410 {

class DeviceLinkTable {
public:
    static constexpr std::size_t kMaxLinks = 32;
    // The most data one device_write takes (a message of the card's longest, with its line feed).
    static constexpr unsigned kMaxRecvSize = CardModel::kMaxMessage + 1;
    static constexpr std::size_t kMaxAnswersOwed = 64 * 1024;

    // The device's names beside "inst0": "gpib0,PAD,SAD".
    DeviceLinkTable(SharedCard& card, int primaryAddress, int secondaryAddress);

    // Links belong to the connection that made them.
    int CreateLink(int connection, std::string_view device, bool lockDevice, unsigned lockTimeout, int& lid);
    int DestroyLink(int connection, int lid);
    // The connection is gone: its links go, with their locks.
    void DropConnection(int connection);

    int Write(int connection, int lid, int flags, unsigned lockTimeout, std::string_view data,
              unsigned& taken);
    int Read(int connection, int lid, int flags, unsigned lockTimeout, unsigned ioTimeout,
             unsigned requestSize, int termChar, int& reason, std::string& data);
    int ReadStatusByte(int connection, int lid, int flags, unsigned lockTimeout, unsigned& statusByte);
    int Clear(int connection, int lid, int flags, unsigned lockTimeout);
    // Trigger, remote and local: taken, with nothing to do on this card.
    int Accept(int connection, int lid, int flags, unsigned lockTimeout);
    int Lock(int connection, int lid, int flags, unsigned lockTimeout);
    int Unlock(int connection, int lid);
    int EnableServiceRequest(int connection, int lid, bool enable, std::string_view handle);
    // From the abort channel, whoever sends it: ends the link's call in progress with error 23.
    int Abort(int lid);
    // The server stops: every waiting call ends (error 23) and none waits again.
    void Stop();

    struct ServiceRequestTarget {
        int connection;
        std::string handle;
    };
    // The links that asked to hear of service requests, by connection.
    std::vector<ServiceRequestTarget> ServiceRequestTargets();

private:
    using Clock = std::chrono::steady_clock;
    struct Link {
        int connection = 0;
        LineFramer framer{"\n", CardModel::kMaxMessage};
        std::deque<std::string> answers;  // the first perhaps partly read
        std::size_t owed = 0;             // their bytes
        bool inCall = false;
        bool aborted = false;
        bool serviceRequests = false;
        std::string handle;
    };
    // A call on a link: finds it (error 4), marks it as in a call, for an abort to end; with
    // access, also waits for another link's lock as the flags say (errors 11, 23).
    class Call;

    // Whether the name is one this device answers to; if not, why (error 21 or 3).
    bool NamesThisDevice(std::string_view device, int& error) const;
    // Waits on m_changed for the condition until the deadline, and no longer than the
    // connection's peer stays or `ended` says false; false when it did not come.
    template <typename Condition, typename Ended>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, int connection, Clock::time_point deadline,
                   Condition condition, Ended ended);
    void SetLockHolder(int lid);

    SharedCard& m_card;
    int m_primaryAddress;
    int m_secondaryAddress;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Link> m_links;
    int m_lockHolder = 0;  // the link that holds the device's lock, 0 for none
    int m_lastLid = 0;
    bool m_stopping = false;
};

}  // namespace kvm4410
