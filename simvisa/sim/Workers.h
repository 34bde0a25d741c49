#pragma once
// The threads that serve a server's connections, one a connection: a finished one is joined when
// the next starts, and the rest when the server stops. Used from the accepting thread only.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace kvm4410 {

class Workers {
public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { JoinAll(); }

    void Start(std::function<void()> job)
    {
        m_workers.remove_if([](Worker& worker) {
            if (!*worker.done) return false;
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([job = std::move(job), done] {
                                 job();
                                 *done = true;
                             }),
                             done});
    }

    void JoinAll()
    {
        for (Worker& worker : m_workers) worker.thread.join();
        m_workers.clear();
    }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_workers;
};

}  // namespace kvm4410
