#include "diagnostics/Say.h"

#include <cstdio>

#include "diagnostics/Trace.h"

namespace simvisa {

void Say(const std::string& line)
{
    const std::string message = "simvisa: " + line;
    std::fprintf(stderr, "%s\n", message.c_str());
    Trace::Note(message);
}

}  // namespace simvisa
