#include "locks/LockRegistry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

#include "WholeWrite.h"
#include "diagnostics/Say.h"
#include "diagnostics/Trace.h"

namespace simvisa {

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(5);
constexpr std::string_view kHolderPrefix = "holder-";

std::string Reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// A holder file's name as mkstemp makes it, and nothing else: a line naming anything else is not
// one of ours.
bool IsHolderName(const std::string& name)
{
    return name.size() == kHolderPrefix.size() + 6 && name.starts_with(kHolderPrefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kHolderPrefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A whole number of at most `limit`, and nothing else.
template <class Number>
bool ReadNumber(std::istream& in, Number& number, unsigned long long limit)
{
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value > limit) return false;
    number = static_cast<Number>(value);
    return true;
}

}  // namespace

LockRegistry& LockRegistry::Instance()
{
    // Never destroyed, as the resource manager that uses it.
    static LockRegistry* instance = new LockRegistry;
    return *instance;
}

LockRegistry::LockRegistry()
{
    // The forking thread holds the registry through fork(), so that no transaction is half done
    // on either side; the child then opens files of its own (flock belongs to the open file).
    pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                   [] { Instance().AfterFork(); });
}

void LockRegistry::AfterFork()
{
    // The parent's holder file stays locked by the parent: closing the child's copy keeps it so.
    if (m_file >= 0) close(m_file);
    if (m_holderFile >= 0) close(m_holderFile);
    m_file = -1;
    m_holderFile = -1;
    m_process.clear();
    // The child's instruments of its own are copies, on which the parent's locks do not hold.
    m_entries.clear();
    m_mutex.unlock();
}

bool LockRegistry::OpenShared()
{
    if (m_file >= 0) return true;
    m_folder = "/tmp/simvisa-" + std::to_string(getuid());
    mkdir(m_folder.c_str(), 0700);
    struct stat info {};
    if (lstat(m_folder.c_str(), &info) != 0) {
        m_problem = Reason("cannot make the folder " + m_folder, errno);
    } else if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        m_problem = m_folder + " is not a folder of this user's that only this user may enter";
    } else {
        const std::string path = m_folder + "/registry";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            m_problem = Reason("cannot open " + path, errno);
        } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
            close(fd);
            m_problem = path + " is not a regular file of this user's";
        } else {
            m_file = fd;
            m_problem.clear();
            return true;
        }
    }
    if (!m_told) {
        Say("the lock registry cannot be used: " + m_problem + "; locks between processes fail");
        m_told = true;
    }
    return false;
}

ViStatus LockRegistry::Unusable()
{
    if (Trace::Enabled()) Trace::Line("simvisa lock registry: " + m_problem, VI_ERROR_SYSTEM_ERROR);
    return VI_ERROR_SYSTEM_ERROR;
}

// Locked by its process for as long as that process holds a lock: a lock it cannot take says the
// process lives. One that is gone, or that can be locked, is of a process that has ended.
bool LockRegistry::Alive(const std::string& process)
{
    if (process == m_process) return true;
    if (!IsHolderName(process)) return false;
    const std::string path = m_folder + "/" + process;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    if (!held) unlink(path.c_str());
    return held;
}

bool LockRegistry::HoldProcess()
{
    if (m_holderFile >= 0) return true;
    std::string path = m_folder + "/" + std::string(kHolderPrefix) + "XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        m_problem = Reason("cannot make a holder file in " + m_folder, errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_problem = Reason("cannot lock " + path, errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    m_holderFile = fd;
    m_process = path.substr(m_folder.size() + 1);
    return true;
}

void LockRegistry::LetProcessGo()
{
    if (m_holderFile < 0) return;
    unlink((m_folder + "/" + m_process).c_str());
    close(m_holderFile);
    m_holderFile = -1;
    m_process.clear();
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
        const bool whole = std::getline(fields, entry.instrument, '\t') && !entry.instrument.empty() &&
                           (fields >> entry.process) && ReadNumber(fields, entry.session, ~ViSession{0}) &&
                           entry.session != 0 && ReadNumber(fields, entry.exclusive, ~0U) &&
                           ReadNumber(fields, entry.shared, ~0U) && entry.exclusive + entry.shared > 0;
        if (whole) {
            fields >> entry.key;
            std::string more;
            if (!(fields >> more) && Alive(entry.process)) {
                entries.push_back(std::move(entry));
                continue;
            }
        }
        stale = true;
    }
    return entries;
}

// Written over the old text and cut to its length, so that the file is empty only when no lock is
// held: WaitForAccess reads that without taking the file's lock.
void LockRegistry::WriteEntries(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries) {
        text += entry.instrument + '\t' + entry.process + ' ' + std::to_string(entry.session) + ' ' +
                std::to_string(entry.exclusive) + ' ' + std::to_string(entry.shared) + ' ' + entry.key + '\n';
    }
    if (!kvm4410::WriteWhole(m_file, text, 0)) return;
    // Past what was just written lies only what an earlier, longer text left.
    while (ftruncate(m_file, static_cast<off_t>(text.size())) != 0 && errno == EINTR) {
    }
}

bool LockRegistry::NoneHeld(const Holder& holder)
{
    if (!holder.acrossProcesses) return m_entries.empty();
    struct stat info {};
    // Nobody can hold a lock through a registry that cannot be used.
    return !OpenShared() || (fstat(m_file, &info) == 0 && info.st_size == 0);
}

template <class Change>
auto LockRegistry::Transact(const Holder& holder, Change&& change)
{
    bool changed = false;
    if (!holder.acrossProcesses) return change(m_entries, changed);
    while (flock(m_file, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool stale = false;
    std::vector<Entry> entries = ReadEntries(stale);
    auto result = change(entries, changed);
    // The lines of processes that have ended go at the first chance.
    if (changed || stale) WriteEntries(entries);
    if (changed && std::none_of(entries.begin(), entries.end(),
                                [&](const Entry& entry) { return entry.process == m_process; }))
        LetProcessGo();
    flock(m_file, LOCK_UN);
    return result;
}

template <class Attempt>
ViStatus LockRegistry::Retry(const Holder& holder, Clock::time_point deadline, Attempt&& attempt)
{
    while (true) {
        std::optional<ViStatus> status;
        {
            std::lock_guard lock(m_mutex);
            status = holder.acrossProcesses && !OpenShared() ? std::optional<ViStatus>(Unusable())
                                                             : Transact(holder, attempt);
        }
        if (status) return *status;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return VI_ERROR_RSRC_LOCKED;
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - now));
    }
}

namespace {

// One session's view of the entries: `process` is its process's holder file for a shared
// instrument, empty for one of this process alone.
struct View {
    LockRegistry::Holder holder;
    std::string process;
    bool Mine(const auto& entry) const { return entry.session == holder.session && entry.process == process; }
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

std::string LockRegistry::ProcessOf(const Holder& holder) const
{
    return holder.acrossProcesses ? m_process : std::string();
}

ViStatus LockRegistry::Lock(const Holder& holder, ViAccessMode type, std::string& key,
                            Clock::time_point deadline)
{
    if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    if (type == VI_SHARED_LOCK && !ValidKey(key)) return VI_ERROR_INV_ACCESS_KEY;
    return Retry(holder, deadline,
                 [&](std::vector<Entry>& entries, bool& changed) -> std::optional<ViStatus> {
                     const View view{holder, ProcessOf(holder)};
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
                         // Others sharing the lock keep the instrument from this session unless it shares it
                         // too.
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
                         if (key.empty())
                             key = "simvisa." + std::to_string(getpid()) + "." + std::to_string(++m_keys);
                     }
                     if (!mine) {
                         if (holder.acrossProcesses && !HoldProcess()) return Unusable();
                         entries.push_back({holder.instrument, ProcessOf(holder), holder.session, 0, 0, {}});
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
    std::lock_guard lock(m_mutex);
    // Nothing was locked through a registry that cannot be used.
    if (holder.acrossProcesses && !OpenShared()) return VI_ERROR_SESN_NLOCKED;
    const View view{holder, ProcessOf(holder)};
    return Transact(holder, [&](std::vector<Entry>& entries, bool& changed) {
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
    {
        std::lock_guard lock(m_mutex);
        if (NoneHeld(holder)) return VI_SUCCESS;
    }
    return Retry(holder, deadline, [&](std::vector<Entry>& entries, bool&) -> std::optional<ViStatus> {
        const View view{holder, ProcessOf(holder)};
        const Entry* mine = FindMine(entries, view);
        bool otherExclusive = false;
        const std::string* otherKey = nullptr;
        Others(entries, view, otherExclusive, otherKey);
        if (otherExclusive || (otherKey && !mine)) return std::nullopt;
        return VI_SUCCESS;
    });
}

ViAccessMode LockRegistry::State(const Holder& holder)
{
    std::lock_guard lock(m_mutex);
    if (holder.acrossProcesses && !OpenShared()) return VI_NO_LOCK;
    return Transact(holder, [&](std::vector<Entry>& entries, bool&) {
        ViAccessMode state = VI_NO_LOCK;
        for (const Entry& entry : entries) {
            if (entry.instrument != holder.instrument) continue;
            if (entry.exclusive > 0) return VI_EXCLUSIVE_LOCK;
            if (entry.shared > 0) state = VI_SHARED_LOCK;
        }
        return state;
    });
}

void LockRegistry::Release(const Holder& holder)
{
    std::lock_guard lock(m_mutex);
    if (holder.acrossProcesses && !OpenShared()) return;
    const View view{holder, ProcessOf(holder)};
    Transact(holder, [&](std::vector<Entry>& entries, bool& changed) {
        changed = std::erase_if(entries,
                                [&](const Entry& entry) { return view.OnIt(entry) && view.Mine(entry); }) > 0;
        return changed;
    });
}

}  // namespace simvisa
