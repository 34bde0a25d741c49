#include "core/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now; false when the close reports that written data did not reach the file.
    bool Close()
    {
        const int fd = m_fd;
        // Cleared before closing, so the destructor cannot close the same number again after it
        // may have been reused.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view data)
{
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the
    // remaining 6. An interrupted call wrote nothing and is repeated.
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A name beside `path` that no other writer of this process or another uses.
std::string AsideName(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Moves `from` to `to` unless `to` exists.
FileCreate MoveIntoFreeName(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FileCreate::Created;
    }
    if (errno == EEXIST) {
        return FileCreate::Exists;
    }
    // EINVAL and ENOSYS mean that the no-replace rename is not supported here, so the hard link
    // below gets its turn; other errors are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return FileCreate::Failed;
    }
#endif
    // A file system that cannot refuse to replace: a hard link can.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return FileCreate::Created;
    }
    return errno == EEXIST ? FileCreate::Exists : FileCreate::Failed;
}

}  // namespace

FileRead AfxReadRegularFile(const std::string& path, std::size_t limit, std::string& contents)
{
    contents.clear();
    // Non-blocking, so that opening a FIFO returns at once; a regular file reads as usual.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        return FileRead::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        return FileRead::NotRegular;
    }
    std::vector<char> buffer(64 * 1024);
    // One byte past the limit tells a file of exactly the limit from a larger one.
    while (contents.size() <= limit) {
        const std::size_t wanted = std::min(buffer.size(), limit + 1 - contents.size());
        const ssize_t got = ::read(fd.Get(), buffer.data(), wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FileRead::Failed;
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (contents.size() > limit) {
        contents.resize(limit);
        return FileRead::TooLarge;
    }
    return FileRead::Read;
}

bool AfxFileExists(const std::string& path)
{
    struct stat status {};
    // An error other than a missing name, such as a denied folder, counts as existing, so the
    // caller does not try to create there.
    return ::lstat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

FileCreate AfxCreateFileWhole(const std::string& path, std::string_view contents)
{
    // Just an early way out; the move at the end decides, because the name can be taken in the
    // meantime.
    if (AfxFileExists(path)) {
        return FileCreate::Exists;
    }
    const std::string aside = AsideName(path);
    Descriptor fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        return FileCreate::Failed;
    }
    const bool written = WriteAll(fd.Get(), contents) && ::fsync(fd.Get()) == 0;
    // Close stands first in the condition so that it runs even when writing failed.
    if (!fd.Close() || !written) {
        ::unlink(aside.c_str());
        return FileCreate::Failed;
    }
    const FileCreate result = MoveIntoFreeName(aside, path);
    if (result != FileCreate::Created) {
        ::unlink(aside.c_str());
    }
    return result;
}
