#pragma once
// VISA's locks on resources, shared by every session of every process of one user that reaches the
// same instrument: a card with a state file (its path names it), an instrument over TCP (the
// numeric address and port that its connection reached, however the resource spelled the host),
// or, for an instrument that lives in one process only, that process's own resource.
//
// The locks of instruments that processes share live in one file, /tmp/simvisa-UID/registry, whatever
// the environment says (a runtime folder that two processes may see differently, or not at all,
// would let them miss each other's locks). It is read and rewritten under flock; each line is one
// session's locks on one instrument, with the name of its process's holder file beside it. A
// process keeps its holder file locked (flock) for as long as it holds locks, so a line counts
// exactly as long as its process lives, whatever its PID and whatever PID namespace looks at it;
// a line whose holder file is not locked, and a line that does not read as one, count for
// nothing and go at the next write. Where that folder cannot be used safely (not a folder, not
// the user's own, open to others), locks on shared instruments fail with VI_ERROR_SYSTEM_ERROR
// and say why, once in simvisa's messages and in the trace, rather than excluding no one.
//
// fork() is safe: no lock of the registry is held across it, and a child has a holder of its own,
// so its parent's locks keep it out.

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
        std::string instrument;        // whom the lock is on
        bool acrossProcesses = false;  // processes share the instrument
        ViSession session = 0;         // who holds it, in this process
    };

    static LockRegistry& Instance();

    // viLock: waits until `deadline` for the lock; `key` is the shared lock's access key, asked
    // for (empty: any new one) and given back.
    ViStatus Lock(const Holder& holder, ViAccessMode type, std::string& key, Clock::time_point deadline);
    ViStatus Unlock(const Holder& holder);
    // Waits until `deadline` for the holder's session to be free to use the instrument.
    ViStatus WaitForAccess(const Holder& holder, Clock::time_point deadline);
    // VI_NO_LOCK, VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK: the instrument's lock state.
    ViAccessMode State(const Holder& holder);
    // Everything the session holds goes, as when it closes.
    void Release(const Holder& holder);

private:
    struct Entry {
        std::string instrument;
        std::string process;  // its holder file; empty for an instrument of this process alone
        ViSession session = 0;
        unsigned exclusive = 0;  // nested exclusive locks
        unsigned shared = 0;     // nested shared locks
        std::string key;         // the shared lock's access key
    };

    LockRegistry();
    // Whose entries are the holder's: this process's holder file for a shared instrument.
    std::string ProcessOf(const Holder& holder) const;
    // Runs `change` on the entries of the holder's instrument's kind under the registry's lock,
    // then writes them back if it says so; nullopt when the shared file cannot be used.
    template <class Change>
    auto Transact(const Holder& holder, Change&& change);
    // The shared file, opened at the first need; false (and m_problem says why) when it cannot be.
    bool OpenShared();
    std::vector<Entry> ReadEntries(bool& stale);
    void WriteEntries(const std::vector<Entry>& entries);
    bool Alive(const std::string& process);
    // This process's holder file, made and locked when it first holds a lock on a shared instrument.
    bool HoldProcess();
    void LetProcessGo();
    bool NoneHeld(const Holder& holder);
    // Waits, trying `attempt` under the lock until it stops asking to wait or the deadline comes.
    template <class Attempt>
    ViStatus Retry(const Holder& holder, Clock::time_point deadline, Attempt&& attempt);
    ViStatus Unusable();
    void AfterFork();

    std::mutex m_mutex;
    std::string m_folder;
    int m_file = -1;               // the shared file, once open
    std::string m_problem;         // why it cannot be used, once that is found
    bool m_told = false;           // the problem has been said in simvisa's messages
    int m_holderFile = -1;         // this process's holder file, locked, while it holds locks
    std::string m_process;         // its name
    std::vector<Entry> m_entries;  // the locks on instruments of this process alone
    unsigned m_keys = 0;           // access keys given out
};

}  // namespace simvisa
