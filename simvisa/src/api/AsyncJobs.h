#pragma once
// The asynchronous transfers of viReadAsync and viWriteAsync: each runs on a thread of its own as
// the synchronous call would, under the same locks, and its end is the session's I/O completion
// event. viTerminate marks a job as ended: its transfer stops at the latest when its session's
// time-out would stop it, and its event carries VI_ERROR_ABORT. A closed session's jobs end with
// it, their events going nowhere.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/Events.h"
#include "visa_types.h"

namespace simvisa {

class AsyncJobs {
public:
    // Carries the transfer out and gives its status; `count` gets the bytes transferred.
    using Transfer = std::function<ViStatus(ViUInt32& count)>;
    // Called on the job's thread with the event that its end raises.
    using Completion = std::function<void(ViSession session, const Occurrence& occurrence)>;

    // Gives a job id that names nothing else.
    using IdSource = std::function<ViJobId()>;

    AsyncJobs(Completion completion, IdSource ids)
        : m_completion(std::move(completion)), m_ids(std::move(ids))
    {
    }
    AsyncJobs(const AsyncJobs&) = delete;
    AsyncJobs& operator=(const AsyncJobs&) = delete;
    ~AsyncJobs();

    ViJobId Start(ViSession session, std::string operation, ViAddr buffer, Transfer transfer);
    // VI_ERROR_INV_JOB_ID unless the session has that job still running.
    ViStatus Terminate(ViSession session, ViJobId job);
    // Waits for the sessions' jobs, whose events then go nowhere. Not from a job's own thread.
    void EndSessions(const std::vector<ViSession>& sessions);

private:
    struct Job {
        ViSession session = 0;
        bool aborted = false;   // viTerminate ended it, or its session went
        bool decided = false;   // its outcome is known: too late to end it
        bool finished = false;  // its event has been raised and its handlers have returned
        std::thread thread;
    };

    void Run(ViJobId id, const std::shared_ptr<Job>& job, const std::string& operation, ViAddr buffer,
             const Transfer& transfer);
    // Takes the finished jobs out of the table, for their threads to be joined outside the lock.
    std::vector<std::shared_ptr<Job>> TakeFinished();

    Completion m_completion;
    IdSource m_ids;
    std::mutex m_mutex;
    std::map<ViJobId, std::shared_ptr<Job>> m_jobs;
};

}  // namespace simvisa
