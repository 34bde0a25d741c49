/*
 * Builds the ordered list of VISA library names that a caller tries to load. VisaLibraryFiles
 * drives it: a library named in the environment ends the work at once; otherwise the plain name
 * comes first, then the paths that VersionedVisaLibraries picks out of the text captured from
 * ldconfig, then the bundled file if it qualifies. Whether it qualifies depends on
 * UserRackDescription, which looks at the environment and then at the home folder. The environment
 * is the shared state: VisaLibraryFiles may set SIMVISA_CONFIG in this process, so it has to run
 * before the first library is loaded.
 */
#include "VisaLibraryFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace {

// Both the first name to try and the prefix that VersionOf strips. Without a slash in it, the
// dynamic loader searches its own path for it.
constexpr std::string_view kUnversioned = "libvisa.so";
// A cache lists a few thousand libraries at most; more than this is no listing of one.
constexpr std::size_t kMaxListing = std::size_t{16} << 20;

// The version of a library named libvisa.so.N, as its numbers; empty when `name` is not one.
std::vector<std::uint64_t> VersionOf(std::string_view name)
{
    // The prefix is 10 characters long, so "libvisa.so." (11) is refused here for want of a
    // number, and "libvisa.so.7" (12) goes on.
    if (!name.starts_with(kUnversioned) || name.size() <= kUnversioned.size() + 1 ||
        name[kUnversioned.size()] != '.') {
        return {};
    }
    std::vector<std::uint64_t> version;
    std::string_view rest = name.substr(kUnversioned.size() + 1);
    // For "libvisa.so.7.1" rest is "7.1": 7 is stored, the dot dropped, 1 stored, and the result
    // is {7, 1}. A trailing dot, a letter or a number too large for 64 bits gives an empty result,
    // not a partial version.
    while (true) {
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (error != std::errc() || end == rest.data()) {
            return {};
        }
        version.push_back(number);
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        if (rest.empty()) {
            return version;
        }
        if (rest.front() != '.') {
            return {};
        }
        rest.remove_prefix(1);
    }
}

// What `ldconfig -p` prints; empty when it cannot be run. ldconfig is looked for where Debian
// puts it, not on the caller's PATH, which often lacks the system folders.
std::string LoaderCacheListing()
{
    std::array<int, 2> pipeEnds{};
    // Close-on-exec keeps both ends out of the child; the copy that adddup2 makes on its standard
    // output stays open across the exec.
    if (pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "ldconfig";
    char option[] = "-p";
    char* const argv[] = {program, option, nullptr};
    char locale[] = "LC_ALL=C";
    char* const environment[] = {locale, nullptr};
    pid_t child = -1;
    bool started = false;
    for (const char* path : {"/sbin/ldconfig", "/usr/sbin/ldconfig"}) {
        if (posix_spawn(&child, path, &actions, nullptr, argv, environment) == 0) {
            started = true;
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the read loop: while it is open, read would never
    // report the end of the listing.
    close(pipeEnds[1]);
    std::string listing;
    if (started) {
        std::array<char, 4096> buffer{};
        // The limit is checked before each read, so the listing can pass kMaxListing by at most
        // 4095 bytes.
        while (listing.size() < kMaxListing) {
            const ssize_t count = read(pipeEnds[0], buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            listing.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    // Closed before the wait: a child still blocked on a full pipe would otherwise never exit, and
    // waitpid would hang.
    close(pipeEnds[0]);
    if (started) {
        // A listing cut short ends ldconfig by a broken pipe at its next write.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return listing;
}

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// HOME wins when it is absolute; otherwise the user database is asked. The strings of `entry` lie
// in `buffer`, so pw_dir is copied into the result before the buffer goes.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

// stat follows symbolic links, so a link to a regular file counts, while a dangling link or a
// folder does not.
bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string UserRackDescriptionPath()
{
    if (const char* named = std::getenv("SIMVISA_CONFIG"); named != nullptr && *named != '\0') {
        return named;
    }
    // The XDG rule: a relative value is ignored, as if unset.
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); IsAbsolute(config)) {
        folder = config;
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        folder = home + "/.config";
    } else {
        return {};
    }
    return folder + "/kvm4410sfp/rack.yaml";
}

std::string UserRackDescription()
{
    // A file named here is returned without a check that it exists; only the default path below
    // has to be a regular file.
    if (const char* named = std::getenv("SIMVISA_CONFIG"); named != nullptr && *named != '\0') {
        return named;
    }
    std::string description = UserRackDescriptionPath();
    return !description.empty() && IsRegularFile(description) ? description : std::string();
}

// Goes line by line through the listing, keeping each path once.
std::vector<std::string> VersionedVisaLibraries(std::string_view cacheListing)
{
    struct Found {
        std::vector<std::uint64_t> version;
        std::string path;
    };
    std::vector<Found> found;
    while (!cacheListing.empty()) {
        // find gives npos on a last line without a newline; the clamps here and below make it end
        // at the end of the text, so the loop finishes.
        const std::size_t lineEnd = std::min(cacheListing.find('\n'), cacheListing.size());
        std::string_view line = cacheListing.substr(0, lineEnd);
        cacheListing.remove_prefix(std::min(lineEnd + 1, cacheListing.size()));
        // "\tlibvisa.so.7 (libc6,x86-64) => /usr/lib/x86_64-linux-gnu/libvisa.so.7"
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        const std::size_t arrow = line.find(" => ");
        // Lines without an arrow, such as the heading with the number of libraries, name no file.
        if (arrow == std::string_view::npos) {
            continue;
        }
        std::vector<std::uint64_t> version = VersionOf(line.substr(0, line.find(' ')));
        const std::string_view path = line.substr(arrow + 4);
        const bool known =
            std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.path == path; });
        if (!version.empty() && !path.empty() && !known) {
            found.push_back({std::move(version), std::string(path)});
        }
    }
    // Versions compare number by number, so {10} comes before {9}, and {7, 1} before {7}. Equal
    // versions, as of two architectures, keep the cache's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.version > b.version; });
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (Found& f : found) {
        paths.push_back(std::move(f.path));
    }
    return paths;
}

std::vector<std::string> VisaLibraryFiles(const std::string& bundledFolder, BundledVisa when)
{
    const char* chosen = std::getenv("SFP_VISA_LIBRARY");
    // The user's choice stands alone: there is no fallback to another library, ldconfig is not run
    // and SIMVISA_CONFIG is left as it is.
    if (chosen != nullptr && *chosen != '\0') {
        return {chosen};
    }
    std::vector<std::string> files{std::string(kUnversioned)};
    for (std::string& versioned : VersionedVisaLibraries(LoaderCacheListing())) {
        files.push_back(std::move(versioned));
    }
    std::string bundled = bundledFolder.empty() ? std::string() : bundledFolder + "/" + kBundledVisaFile;
    if (!bundled.empty() && IsRegularFile(bundled)) {
        const std::string description = UserRackDescription();
        if (!description.empty()) {
            // Set before any library loads, and never overwritten: a description the user names
            // holds. A system VISA that loads first takes no notice of it.
            setenv("SIMVISA_CONFIG", description.c_str(), 0);
        }
        // With Always the bundled file is listed even without a description, and SIMVISA_CONFIG is
        // then not set here.
        if (!description.empty() || when == BundledVisa::Always) {
            files.push_back(std::move(bundled));
        }
    }
    return files;
}
