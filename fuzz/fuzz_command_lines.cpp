// The panel's command line (one text, as the system hands it over) and kvm4410ctl's (words), on
// any bytes: the first byte chooses, the panel's when it is even; kvm4410ctl's words are the rest
// cut at each NUL. Every command line must be read or refused with a reason, nothing may crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "ctl/CtlCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::string text(rest);
        ReadCommandLine(text);
        FindInformationRequest(text);
        return 0;
    }
    std::vector<std::string> words{"kvm4410ctl"};
    for (std::size_t at = 0; at <= rest.size() && words.size() < 64;) {
        const std::size_t end = std::min(rest.find('\0', at), rest.size());
        words.emplace_back(rest.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    CtlCommandLine commandLine;
    std::string error;
    if (!ReadCtlCommandLine(static_cast<int>(words.size()), argv.data(), commandLine, error) && error.empty())
        __builtin_trap();  // refused without a reason
    return 0;
}
