#include <cstdio>

#include "app/CommandLine.h"
#include "app/SfpApp.h"
#include "framework/WinApp.h"

// The one application object of the run.
CSfpApp theApp;

namespace {

// Prints the answer to "--help" or "--version"; the exit status says whether it was written.
int Answer(InformationRequest request)
{
    if (request == InformationRequest::Help) {
        std::fputs(kProgramUsage, stdout);
    }
    std::printf("kvm4410sfp %s\n", SFP_VERSION);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const InformationRequest request = FindInformationRequest(AfxJoinArguments(argc, argv));
    if (request != InformationRequest::None) {
        return Answer(request);
    }
    return AfxWinMain(argc, argv);
}
