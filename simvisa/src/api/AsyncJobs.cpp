/*
 * Runs each asynchronous transfer on its own thread and tracks it in a table by job id. Start adds
 * the entry and launches Run, which carries out the transfer, settles its status and hands the
 * completion on; Terminate and EndSessions mark entries as aborted meanwhile. One mutex guards the
 * table and the flags of its jobs. Threads are joined with that mutex free, because Run needs it
 * to finish.
 */
#include "api/AsyncJobs.h"

#include <algorithm>
#include <utility>

namespace simvisa {

namespace {

// A handler that runs on a job's thread may close its session: that thread cannot wait for
// itself, and ends on its own right after.
void Wait(std::thread& thread)
{
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else if (thread.joinable()) {
        thread.join();
    }
}

}  // namespace

AsyncJobs::~AsyncJobs()
{
    std::map<ViJobId, std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (auto& entry : jobs) Wait(entry.second->thread);
}

ViJobId AsyncJobs::Start(ViSession session, std::string operation, ViAddr buffer, Transfer transfer)
{
    for (const auto& finished : TakeFinished()) Wait(finished->thread);
    auto job = std::make_shared<Job>();
    job->session = session;
    const ViJobId id = m_ids();
    // Held until the thread object is stored: Run needs this mutex before it can mark the job
    // finished, so nobody joins a half-assigned thread.
    std::lock_guard lock(m_mutex);
    m_jobs[id] = job;
    job->thread =
        std::thread([this, id, job, operation = std::move(operation), buffer,
                     transfer = std::move(transfer)] { Run(id, job, operation, buffer, transfer); });
    return id;
}

void AsyncJobs::Run(ViJobId id, const std::shared_ptr<Job>& job, const std::string& operation, ViAddr buffer,
                    const Transfer& transfer)
{
    ViUInt32 count = 0;
    const ViStatus status = transfer(count);
    Occurrence occurrence{VI_EVENT_IO_COMPLETION, status, id, buffer, count, operation};
    bool gone = false;
    {
        std::lock_guard lock(m_mutex);
        if (job->aborted) occurrence.status = VI_ERROR_ABORT;
        // Set under the same lock that reads `aborted`: a Terminate either comes before and
        // changes the status, or comes after and gets VI_ERROR_INV_JOB_ID.
        job->decided = true;
        gone = !m_jobs.contains(id);
    }
    // Called without the mutex, so that a handler may itself start or terminate jobs.
    if (!gone) m_completion(job->session, occurrence);
    std::lock_guard lock(m_mutex);
    job->finished = true;
}

ViStatus AsyncJobs::Terminate(ViSession session, ViJobId job)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(job);
    if (found == m_jobs.end() || found->second->session != session || found->second->decided)
        return VI_ERROR_INV_JOB_ID;
    found->second->aborted = true;
    return VI_SUCCESS;
}

void AsyncJobs::EndSessions(const std::vector<ViSession>& sessions)
{
    std::vector<std::shared_ptr<Job>> ending;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_jobs, [&](const auto& entry) {
            if (std::find(sessions.begin(), sessions.end(), entry.second->session) == sessions.end())
                return false;
            entry.second->aborted = true;
            ending.push_back(entry.second);
            return true;
        });
    }
    for (const auto& job : ending) Wait(job->thread);
}

std::vector<std::shared_ptr<AsyncJobs::Job>> AsyncJobs::TakeFinished()
{
    std::vector<std::shared_ptr<Job>> finished;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_jobs, [&](const auto& entry) {
        if (!entry.second->finished) return false;
        finished.push_back(entry.second);
        return true;
    });
    return finished;
}

}  // namespace simvisa
