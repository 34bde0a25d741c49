#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "ChannelList.h"
#include "FileLock.h"
#include "MessageSink.h"
#include "WholeWrite.h"

namespace kvm4410 {

namespace {

constexpr std::size_t kMaxRead = 4096;  // a state file is 20 bytes; what follows its rows is not read
constexpr int kMaxLinks = 40;

std::string Reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

struct Contents {
    enum class Kind { Missing, Whole, NotState, Unreadable, Link };
    Kind kind = Kind::Missing;
    Relays relays{};
    std::string problem;
    // The file read, for a regular one.
    dev_t device = 0;
    ino_t inode = 0;
};

// An open file, closed when it goes.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(int fd) : m_fd(fd) {}
    ~HeldFile()
    {
        if (m_fd >= 0) close(m_fd);
    }
    HeldFile(HeldFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFile& operator=(HeldFile&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

Contents Unreadable(std::string problem)
{
    return {Contents::Kind::Unreadable, {}, std::move(problem)};
}

// The file that a chain of symbolic links ends at; the name itself when it is no link.
std::optional<std::string> Target(const std::string& path, std::string& problem)
{
    std::filesystem::path current(path);
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
            return current.string();
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) {
            problem = "cannot read the link " + current.string() + ": " + error.message();
            return std::nullopt;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    problem = "state file " + path + ": too many levels of symbolic links";
    return std::nullopt;
}

Contents Parse(const std::string& path, std::string_view text)
{
    Contents contents{Contents::Kind::Whole, {}, {}};
    for (int row = 0; row < kRows; ++row) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (text.empty() || line.size() != kColumns ||
            line.find_first_not_of("01") != std::string_view::npos) {
            return {Contents::Kind::NotState,
                    {},
                    "state file " + path + ": line " + std::to_string(row + 1) +
                        " is not four of \"0\" and \"1\""};
        }
        for (int column = 0; column < kColumns; ++column)
            contents.relays[row * kColumns + column] = line[column] == '1';
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return contents;
}

// `flags` O_NOFOLLOW: a symbolic link in the file's place reads as Kind::Link. A regular file that
// was read is left open in `keep` when it is given.
Contents ReadContents(const std::string& path, int flags = 0, HeldFile* keep = nullptr)
{
    // Not blocking: a FIFO in the file's place must not stall the card.
    HeldFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};  // no such file, its folder missing or not one
        if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) return {Contents::Kind::Link, {}, {}};
        return Unreadable(Reason("cannot read state file " + path, errno));
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Unreadable("state file " + path + " is not a regular file");
    char text[kMaxRead];
    std::size_t size = 0;
    // A regular file reads up to its size at once; no second read to learn that nothing follows.
    const auto known = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    while (size < kMaxRead && (size == 0 || size < known)) {
        const ssize_t got = read(file.Get(), text + size, kMaxRead - size);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return Unreadable(Reason("cannot read state file " + path, errno));
        }
        size += static_cast<std::size_t>(got);
    }
    Contents contents = Parse(path, std::string_view(text, size));
    contents.device = info.st_dev;
    contents.inode = info.st_ino;
    if (keep != nullptr) *keep = std::move(file);
    return contents;
}

// Reads the file that `path` names, following symbolic links; `target` is then that file's name,
// and empty when the links cannot be followed. A name that is no link, the common case, is opened
// at once, without a look at it first.
Contents ReadTarget(const std::string& path, std::string& target, HeldFile* keep = nullptr)
{
    Contents contents = ReadContents(path, O_NOFOLLOW, keep);
    if (contents.kind != Contents::Kind::Link) {
        target = path;
        return contents;
    }
    std::string problem;
    std::optional<std::string> found = Target(path, problem);
    if (!found) return Unreadable(std::move(problem));
    target = std::move(*found);
    return ReadContents(target, 0, keep);
}

// Whether `path` still names the whole file `read` that `held` holds open. While it is open its
// inode stays its own, so the same inode under the name is the same file: no save has put another
// in its place (a save never writes the file itself).
bool StillInPlace(const std::string& path, const HeldFile& held, const Contents& read)
{
    struct stat info {};
    return held.Get() >= 0 && read.kind == Contents::Kind::Whole && stat(path.c_str(), &info) == 0 &&
           info.st_dev == read.device && info.st_ino == read.inode;
}

// Made as XDG wants a folder of the user's state made: private to the user.
std::optional<std::string> MakeFolder(const std::filesystem::path& folder)
{
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
        made /= part;
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return Reason("cannot make the folder " + made.string(), errno);
    }
    return std::nullopt;
}

// The new file takes the old one's name at once. Swapped with the old file rather than renamed
// over it: ext4 writes a file that is renamed over another out to disk first, which costs tens of
// times the save itself; durability is the durable save's business. The old file, now under the
// temporary name, goes after the swap.
std::optional<std::string> PutInPlace(const std::string& temporary, const std::string& path)
{
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        unlink(temporary.c_str());
        return std::nullopt;
    }
    // No file to swap with yet, or a file system that cannot swap.
    if ((errno == ENOENT || errno == EINVAL || errno == ENOSYS) &&
        rename(temporary.c_str(), path.c_str()) == 0)
        return std::nullopt;
    return Reason("cannot rename " + temporary + " to " + path, errno);
}

// Written aside, then renamed over the file. Every save runs under the file's lock, so one name
// serves every saver: what a saver killed mid-save left there is the next save's to replace.
std::optional<std::string> Save(const std::string& path, const Relays& relays,
                                StateFile::Durability durability)
{
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) text += relays[row * kColumns + column] ? '1' : '0';
        text += '\n';
    }
    const std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0)
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return Reason("cannot create " + temporary, errno);
    const bool durable = durability == StateFile::Durability::PowerLoss;
    std::optional<std::string> failure;
    if (!WriteWhole(fd, text, 0)) {
        failure = Reason("cannot write " + temporary, errno);
    } else if (durable && fsync(fd) != 0) {
        failure = Reason("cannot flush " + temporary + " to disk", errno);
    }
    if (close(fd) != 0 && !failure) failure = Reason("cannot write " + temporary, errno);
    if (!failure) failure = PutInPlace(temporary, path);
    if (failure) {
        unlink(temporary.c_str());
        return failure;
    }
    if (!durable) return std::nullopt;
    // The rename is on disk once the folder is; the new state is in place either way.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const int folder = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
        SayCardMessage(Reason("cannot flush the folder of " + path + " to disk", errno));
    if (folder >= 0) close(folder);
    return std::nullopt;
}

struct Failure {
    std::string reason;
    bool noFolder = false;  // the folder, to be made, could not be
};

// Whether `change` leaves the relays as they are in `now`, a whole file or a missing one.
bool ChangesNothing(const Contents& now, const std::function<void(Relays&)>& change)
{
    if (now.kind != Contents::Kind::Whole && now.kind != Contents::Kind::Missing) return false;
    Relays changed = now.relays;
    change(changed);
    return changed == now.relays;
}

// The read-modify-write under the lock; why it did not happen when it did not. A change that
// leaves the relays as they are writes nothing.
std::optional<Failure> Change(const std::string& path, StateFile::Folder folder,
                              StateFile::Durability durability, const std::function<void(Relays&)>& change)
{
    // A change that leaves the relays as the file has them now needs no lock: a save puts a whole
    // file in place in one step, so the file just read is the one the last save left, and the
    // change, taken to happen at that read, is complete there.
    std::string target;
    HeldFile read;
    Contents contents = ReadTarget(path, target, &read);
    if (target.empty()) return Failure{contents.problem};
    if (ChangesNothing(contents, change)) return std::nullopt;
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    struct stat info {};
    if (folder == StateFile::Folder::CreateWhenMissing && !parent.empty() &&
        stat(parent.c_str(), &info) != 0) {
        if (std::optional<std::string> failure = MakeFolder(parent)) return Failure{*failure, true};
    }
    const FileLock lock(target + ".lock", FileLock::Clock::now() + StateFile::kLockWait);
    if (!lock.Held()) return Failure{lock.Failure()};
    // Read again under the lock only if another process has saved since.
    if (!StillInPlace(target, read, contents)) contents = ReadContents(target);
    if (contents.kind == Contents::Kind::Unreadable) return Failure{contents.problem};
    const Relays before = contents.relays;
    change(contents.relays);
    if (contents.relays == before && contents.kind != Contents::Kind::NotState) return std::nullopt;
    if (std::optional<std::string> failure = Save(target, contents.relays, durability))
        return Failure{*failure};
    return std::nullopt;
}

}  // namespace

StateFile::StateFile(std::string path, Folder folder, Durability durability)
    : m_path(std::move(path)), m_folder(folder), m_durability(durability)
{
}

Relays StateFile::Read() const
{
    std::string target;
    const Contents contents = ReadTarget(m_path, target);
    if (contents.kind == Contents::Kind::Whole || contents.kind == Contents::Kind::Missing) {
        m_reported.clear();
        return contents.relays;
    }
    Report(contents.problem + "; the relays read as open");
    return {};
}

StateFile::Outcome StateFile::Update(const std::function<void(Relays&)>& change)
{
    const std::optional<Failure> failure = Change(m_path, m_folder, m_durability, change);
    if (!failure) {
        m_reported.clear();
        return Outcome::Saved;
    }
    if (failure->noFolder) {
        SayCardMessage(failure->reason + "; the relays are kept only while the card runs");
        return Outcome::NoFolder;
    }
    SayCardMessage("relays not changed: " + failure->reason);
    return Outcome::Failed;
}

void StateFile::Report(const std::string& problem) const
{
    if (problem == m_reported) return;
    m_reported = problem;
    SayCardMessage(problem);
}

}  // namespace kvm4410
