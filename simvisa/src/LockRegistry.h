#pragma once
// VISA's locks on resources, shared by every session of every process of one user that reaches the
// same instrument: a card with a state file (its path names it), an instrument over TCP (its host
// and port), or, for an instrument that lives in one process only, that process's own resource.
//
// The locks live in one file, $XDG_RUNTIME_DIR/simvisa/locks (or /tmp/simvisa-UID/locks), read
// and rewritten under flock; each line is one session's locks on one instrument. A session whose
// process has ended holds nothing. Where that folder cannot be had, locks hold within the process.

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "visa_types.h"

namespace simvisa {

class LockRegistry {
public:
    using Clock = std::chrono::steady_clock;

    struct Holder {
        std::string instrument;  // whom the lock is on
        ViSession session = 0;   // who holds it, with pid
    };

    static LockRegistry& Instance();

    // viLock: waits until `deadline` for the lock; `key` is the shared lock's access key, asked
    // for (empty: any new one) and given back.
    ViStatus Lock(const Holder& holder, ViAccessMode type, std::string& key, Clock::time_point deadline);
    ViStatus Unlock(const Holder& holder);
    // Waits until `deadline` for the holder's session to be free to use the instrument.
    ViStatus WaitForAccess(const Holder& holder, Clock::time_point deadline);
    // VI_NO_LOCK, VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK: the instrument's lock state.
    ViAccessMode State(const std::string& instrument);
    // Everything the session holds goes, as when it closes.
    void Release(const Holder& holder);

private:
    struct Entry {
        std::string instrument;
        pid_t pid = 0;
        ViSession session = 0;
        unsigned exclusive = 0;  // nested exclusive locks
        unsigned shared = 0;     // nested shared locks
        std::string key;         // the shared lock's access key
    };

    LockRegistry();
    // Runs `change` on the entries under the registry's lock, then writes them back if it says so.
    template <class Change>
    auto Transact(Change&& change);
    // `stale`: a line was dropped, being unreadable or of a process that has ended.
    std::vector<Entry> ReadEntries(bool& stale);
    void WriteEntries(const std::vector<Entry>& entries);
    // The shared file holds no lock.
    bool NoneHeld() const;
    // Waits, trying `attempt` under the lock until it stops asking to wait or the deadline comes.
    template <class Attempt>
    ViStatus Retry(Clock::time_point deadline, Attempt&& attempt);

    std::mutex m_mutex;
    int m_file = -1;               // the shared file, or -1 when locks stay in this process
    std::vector<Entry> m_entries;  // when they do
    unsigned m_keys = 0;           // access keys given out
};

}  // namespace simvisa
