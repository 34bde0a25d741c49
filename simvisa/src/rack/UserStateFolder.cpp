/*
 * Tries the environment first and the password database last, taking a path only when it is
 * absolute, and yields an empty string when nothing fits.
 */
#include "rack/UserStateFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace simvisa {

namespace {

bool IsAbsolute(const char* path)
{
    return path && path[0] == '/';
}

std::string Home()
{
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null `found` for a user without an entry; pw_dir points into
    // `buffer`, so it is returned as a copy.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

}  // namespace

std::string UserStateFolder()
{
    // The XDG rule: a relative value is ignored, as if unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); IsAbsolute(state)) return state;
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/.local/state";
}

}  // namespace simvisa
