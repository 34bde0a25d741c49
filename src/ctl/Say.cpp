#include "ctl/Say.h"

#include <cstdio>

void Say(const std::string& text)
{
    // One write per message, so that it is never split among other output.
    const std::string line = "kvm4410ctl: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}
