// Runs where the loader's cache lists simvisa as libvisa.so.7, with no libvisa.so anywhere and no
// SFP_VISA_LIBRARY, as on a machine with a runtime-only VISA package (see CMakeLists.txt).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "VisaLibraryFiles.h"
#include "app/SfpApp.h"
#include "framework/testing/Recorders.h"
#include "instrument/Instrument.h"
#include "support/LoadedFiles.h"

namespace {

// Checks that the program and the driver end up in one VISA library which the loader knows by its
// versioned name, going from the list of candidate files through a connection made by CSfpApp to
// the log and the libraries loaded in the process.
TEST(VisaFromTheLoaderCache, TheProgramAndItsDriverShareTheVersionedLibraryThatTheCacheLists)
{
    unsetenv("SFP_VISA_LIBRARY");
    if (dlopen("libvisa.so", RTLD_NOW) != nullptr) {
        GTEST_SKIP() << "this machine has a libvisa.so of its own, which comes first";
    }
    const std::vector<std::string> files = VisaLibraryFiles("");
    // Calling front() on an empty list is undefined, so an empty one has to end the test here.
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.front(), "libvisa.so");
    EXPECT_NE(std::find(files.begin(), files.end(), SFP_VERSIONED_VISA), files.end())
        << "the cache of the test's namespace lists " << SFP_VERSIONED_VISA;

    CSfpApp app;
    const MessageBoxRecorder boxes;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(app.ConnectInstrument());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{}) << log;
    ASSERT_TRUE(app.m_pInstrument != nullptr && app.m_pInstrument->m_live != 0)
        << "the driver did not find the program's VISA: " << log;
    EXPECT_NE(log.find(std::string("VISA32.DLL loaded: ") + SFP_VERSIONED_VISA), std::string::npos) << log;
    EXPECT_EQ(LoadedFiles("visa"), std::vector<std::string>{SFP_VERSIONED_VISA})
        << "the program and the driver load one VISA library, and only it";
    // Locals are destroyed in reverse order, so without this reset the instrument would outlive
    // the message box recorder and be released together with app.
    app.m_pInstrument.reset();
}

}  // namespace
