#include "LockRegistry.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

namespace simvisa {

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(5);

// The folder of the lock file: the user's runtime folder, or one of the user's own in /tmp.
// Refused unless it is a real folder that only this user can enter.
int OpenLockFile()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder =
        runtime && *runtime ? std::string(runtime) + "/simvisa" : "/tmp/simvisa-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return -1;
    }
    return open((folder + "/locks").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool Alive(pid_t pid)
{
    return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

LockRegistry& LockRegistry::Instance()
{
    // Never destroyed, as the resource manager that uses it.
    static LockRegistry* instance = new LockRegistry;
    return *instance;
}

LockRegistry::LockRegistry() : m_file(OpenLockFile())
{
    // flock holds per open file: a child of fork() needs a file of its own to be kept out.
    pthread_atfork(nullptr, nullptr, [] {
        LockRegistry& registry = Instance();
        if (registry.m_file >= 0) close(registry.m_file);
        registry.m_file = OpenLockFile();
    });
}

std::vector<LockRegistry::Entry> LockRegistry::ReadEntries(bool& stale)
{
    stale = false;
    std::string text;
    char chunk[4096];
    for (off_t offset = 0;;) {
        const ssize_t got = pread(m_file, chunk, sizeof chunk, offset);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Entry entry;
        if (std::getline(fields, entry.instrument, '\t') &&
            fields >> entry.pid >> entry.session >> entry.exclusive >> entry.shared && Alive(entry.pid)) {
            fields >> entry.key;
            entries.push_back(std::move(entry));
        } else {
            stale = true;
        }
    }
    return entries;
}

// Written over the old text and cut to its length, so that the file is empty only when no lock is
// held: WaitForAccess reads that without taking the file's lock.
void LockRegistry::WriteEntries(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries) {
        text += entry.instrument + '\t' + std::to_string(entry.pid) + ' ' + std::to_string(entry.session) +
                ' ' + std::to_string(entry.exclusive) + ' ' + std::to_string(entry.shared) + ' ' + entry.key +
                '\n';
    }
    std::string_view rest = text;
    off_t offset = 0;
    while (!rest.empty()) {
        const ssize_t put = pwrite(m_file, rest.data(), rest.size(), offset);
        if (put <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(put));
        offset += put;
    }
    // Past what was just written lies only what an earlier, longer text left.
    while (ftruncate(m_file, offset) != 0 && errno == EINTR) {
    }
}

bool LockRegistry::NoneHeld() const
{
    struct stat info {};
    return m_file >= 0 && fstat(m_file, &info) == 0 && info.st_size == 0;
}

template <class Change>
auto LockRegistry::Transact(Change&& change)
{
    std::lock_guard lock(m_mutex);
    if (m_file < 0) {
        bool changed = false;
        return change(m_entries, changed);
    }
    while (flock(m_file, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool stale = false;
    std::vector<Entry> entries = ReadEntries(stale);
    bool changed = false;
    auto result = change(entries, changed);
    // The lines of processes that have ended go at the first chance.
    if (changed || stale) WriteEntries(entries);
    flock(m_file, LOCK_UN);
    return result;
}

template <class Attempt>
ViStatus LockRegistry::Retry(Clock::time_point deadline, Attempt&& attempt)
{
    while (true) {
        const std::optional<ViStatus> status = Transact(attempt);
        if (status) return *status;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return VI_ERROR_RSRC_LOCKED;
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - now));
    }
}

namespace {

struct View {
    LockRegistry::Holder holder;
    bool Mine(const auto& entry) const { return entry.session == holder.session && entry.pid == getpid(); }
    bool OnIt(const auto& entry) const { return entry.instrument == holder.instrument; }
};

template <class Entry>
Entry* FindMine(std::vector<Entry>& entries, const View& view)
{
    for (Entry& entry : entries) {
        if (view.OnIt(entry) && view.Mine(entry)) return &entry;
    }
    return nullptr;
}

// What others hold on the instrument: whether any holds it exclusively, and the shared key if any.
template <class Entry>
void Others(const std::vector<Entry>& entries, const View& view, bool& exclusive,
            const std::string*& sharedKey)
{
    exclusive = false;
    sharedKey = nullptr;
    for (const Entry& entry : entries) {
        if (!view.OnIt(entry) || view.Mine(entry)) continue;
        exclusive = exclusive || entry.exclusive > 0;
        if (entry.shared > 0) sharedKey = &entry.key;
    }
}

bool ValidKey(const std::string& key)
{
    return key.size() < VI_FIND_BUFLEN &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

ViStatus LockRegistry::Lock(const Holder& holder, ViAccessMode type, std::string& key,
                            Clock::time_point deadline)
{
    if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    if (type == VI_SHARED_LOCK && !ValidKey(key)) return VI_ERROR_INV_ACCESS_KEY;
    const View view{holder};
    return Retry(deadline, [&](std::vector<Entry>& entries, bool& changed) -> std::optional<ViStatus> {
        Entry* mine = FindMine(entries, view);
        bool otherExclusive = false;
        const std::string* otherKey = nullptr;
        Others(entries, view, otherExclusive, otherKey);
        if (type == VI_EXCLUSIVE_LOCK) {
            if (mine && mine->exclusive > 0) {
                ++mine->exclusive;
                changed = true;
                return VI_SUCCESS_NESTED_EXCLUSIVE;
            }
            // Others sharing the lock keep the instrument from this session unless it shares it too.
            if (otherExclusive || (otherKey && !(mine && mine->shared > 0))) return std::nullopt;
        } else {
            if (mine && mine->shared > 0) {
                if (!key.empty() && key != mine->key) return VI_ERROR_INV_ACCESS_KEY;
                key = mine->key;
                ++mine->shared;
                changed = true;
                return VI_SUCCESS_NESTED_SHARED;
            }
            if (otherExclusive || (otherKey && *otherKey != key)) return std::nullopt;
            if (otherKey) key = *otherKey;
            if (key.empty()) key = "simvisa." + std::to_string(getpid()) + "." + std::to_string(++m_keys);
        }
        if (!mine) {
            entries.push_back({holder.instrument, getpid(), holder.session, 0, 0, {}});
            mine = &entries.back();
        }
        if (type == VI_EXCLUSIVE_LOCK) {
            ++mine->exclusive;
        } else {
            ++mine->shared;
            mine->key = key;
        }
        changed = true;
        return VI_SUCCESS;
    });
}

ViStatus LockRegistry::Unlock(const Holder& holder)
{
    const View view{holder};
    return Transact([&](std::vector<Entry>& entries, bool& changed) {
        Entry* mine = FindMine(entries, view);
        if (!mine) return VI_ERROR_SESN_NLOCKED;
        changed = true;
        // The exclusive lock goes first: it is the one taken over a shared lock.
        if (mine->exclusive > 0) {
            --mine->exclusive;
        } else {
            --mine->shared;
        }
        const ViStatus status = mine->exclusive > 0 ? VI_SUCCESS_NESTED_EXCLUSIVE
                                : mine->shared > 0  ? VI_SUCCESS_NESTED_SHARED
                                                    : VI_SUCCESS;
        if (status == VI_SUCCESS) std::erase_if(entries, [&](const Entry& entry) { return &entry == mine; });
        return status;
    });
}

ViStatus LockRegistry::WaitForAccess(const Holder& holder, Clock::time_point deadline)
{
    // Every I/O call asks; with no lock held anywhere the answer needs no reading.
    if (NoneHeld()) return VI_SUCCESS;
    const View view{holder};
    return Retry(deadline, [&](std::vector<Entry>& entries, bool&) -> std::optional<ViStatus> {
        const Entry* mine = FindMine(entries, view);
        bool otherExclusive = false;
        const std::string* otherKey = nullptr;
        Others(entries, view, otherExclusive, otherKey);
        if (otherExclusive || (otherKey && !mine)) return std::nullopt;
        return VI_SUCCESS;
    });
}

ViAccessMode LockRegistry::State(const std::string& instrument)
{
    return Transact([&](std::vector<Entry>& entries, bool&) {
        ViAccessMode state = VI_NO_LOCK;
        for (const Entry& entry : entries) {
            if (entry.instrument != instrument) continue;
            if (entry.exclusive > 0) return VI_EXCLUSIVE_LOCK;
            if (entry.shared > 0) state = VI_SHARED_LOCK;
        }
        return state;
    });
}

void LockRegistry::Release(const Holder& holder)
{
    const View view{holder};
    Transact([&](std::vector<Entry>& entries, bool& changed) {
        changed = std::erase_if(entries,
                                [&](const Entry& entry) { return view.OnIt(entry) && view.Mine(entry); }) > 0;
        return changed;
    });
}

}  // namespace simvisa
