#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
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
    std::mutex mutex;
    std::condition_variable finished;
    int fd = -1;
    bool done = false;
    bool abandoned = false;
    int error = 0;
};

void Wait(const std::shared_ptr<Waiter>& waiter)
{
    int result = 0;
    do {
        result = flock(waiter->fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    const std::lock_guard lock(waiter->mutex);
    waiter->done = true;
    waiter->error = error;
    if (waiter->abandoned) close(waiter->fd);
    waiter->finished.notify_one();
}

}  // namespace

FileLock::FileLock(const std::string& path, Clock::time_point deadline)
{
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
    auto waiter = std::make_shared<Waiter>();
    waiter->fd = fd;
    try {
        std::thread(Wait, waiter).detach();
    } catch (const std::system_error& error) {
        m_failure = "cannot wait for the lock " + path + ": " + error.what();
        close(fd);
        return;
    }
    std::unique_lock lock(waiter->mutex);
    if (!waiter->finished.wait_until(lock, deadline, [&] { return waiter->done; })) {
        waiter->abandoned = true;
        m_failure = "cannot lock " + path + ": another process holds it";
        return;
    }
    if (waiter->error != 0) {
        m_failure = "cannot lock " + path + ": " + std::strerror(waiter->error);
        close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0) close(m_fd);  // closing the file releases the lock
}

}  // namespace kvm4410
