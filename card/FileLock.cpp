#include "FileLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace kvm4410 {

namespace {

// flock cannot wait with a time-out, and trying again and again loses every race to a holder
// that locks again at once. So a thread waits in flock, woken as soon as the lock is free; if its
// asker has stopped waiting by then, it lets the lock go at once.
struct Waiter {
    std::condition_variable finished;
    int fd = -1;
    bool done = false;
    bool abandoned = false;
    int error = 0;
};

// The waiters whose askers stopped waiting, by lock file. The next asker for that file takes its
// waiter over instead of starting another, so a holder that never lets go costs one thread and one
// descriptor, not one for every asker that gave up.
struct Waiting {
    std::mutex mutex;  // guards every Waiter as well
    std::map<std::string, std::shared_ptr<Waiter>> abandoned;
};

// Never destroyed: a waiter may end while the program's statics are torn down.
Waiting& Waits()
{
    static Waiting* const waits = [] {
        auto* made = new Waiting;
        // Held by the forking thread through fork(), so that a child never finds it locked; the
        // child has none of the waiting threads, so it has none of their waiters either.
        pthread_atfork([] { Waits().mutex.lock(); }, [] { Waits().mutex.unlock(); },
                       [] {
                           Waiting& child = Waits();
                           for (const auto& [path, waiter] : child.abandoned) close(waiter->fd);
                           child.abandoned.clear();
                           child.mutex.unlock();
                       });
        return made;
    }();
    return *waits;
}

void Wait(const std::shared_ptr<Waiter>& waiter, const std::string& path)
{
    int result = 0;
    do {
        result = flock(waiter->fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    Waiting& waits = Waits();
    const std::lock_guard lock(waits.mutex);
    waiter->done = true;
    waiter->error = error;
    if (waiter->abandoned) {
        close(waiter->fd);
        if (const auto found = waits.abandoned.find(path);
            found != waits.abandoned.end() && found->second == waiter) {
            waits.abandoned.erase(found);
        }
    }
    waiter->finished.notify_one();
}

// A waiter that another asker gave up, now this one's; null when there is none.
std::shared_ptr<Waiter> TakeOver(Waiting& waits, const std::string& path)
{
    const auto found = waits.abandoned.find(path);
    if (found == waits.abandoned.end()) return nullptr;
    std::shared_ptr<Waiter> waiter = std::move(found->second);
    waits.abandoned.erase(found);
    waiter->abandoned = false;
    return waiter;
}

}  // namespace

FileLock::FileLock(const std::string& path, Clock::time_point deadline)
{
    Waiting& waits = Waits();
    std::unique_lock lock(waits.mutex);
    std::shared_ptr<Waiter> waiter = TakeOver(waits, path);
    if (!waiter) {
        lock.unlock();
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            m_failure = "cannot open the lock file " + path + ": " + std::strerror(errno);
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK) {
            m_failure = "cannot lock " + path + ": " + std::strerror(errno);
            close(fd);
            return;
        }
        waiter = std::make_shared<Waiter>();
        waiter->fd = fd;
        try {
            std::thread(Wait, waiter, path).detach();
        } catch (const std::system_error& error) {
            m_failure = "cannot wait for the lock " + path + ": " + error.what();
            close(fd);
            return;
        }
        lock.lock();
    }
    if (!waiter->finished.wait_until(lock, deadline, [&] { return waiter->done; })) {
        waiter->abandoned = true;
        waits.abandoned.emplace(path, waiter);
        m_failure = "cannot lock " + path + ": another process holds it";
        return;
    }
    if (waiter->error != 0) {
        m_failure = "cannot lock " + path + ": " + std::strerror(waiter->error);
        close(waiter->fd);
        return;
    }
    m_fd = waiter->fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0) close(m_fd);  // closing the file releases the lock
}

}  // namespace kvm4410
