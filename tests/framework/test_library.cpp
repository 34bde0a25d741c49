// Runs with SFP_VISA_LIBRARY naming the C library's maths part and SFP_DRIVER_LIBRARY naming a
// file that does not exist (see CMakeLists.txt).

#include <gtest/gtest.h>

#include "framework/Library.h"

namespace {

TEST(Library, TheVisaNameLoadsTheLibraryThatTheEnvironmentNames)
{
    for (const char* name : {"VISA32.DLL", "visa32.dll"}) {
        const HMODULE library = LoadLibrary(name);
        ASSERT_NE(library, nullptr) << name << " should map to SFP_VISA_LIBRARY";
        const auto cosine = GetProc<double (*)(double)>(library, "cos");
        ASSERT_NE(cosine, nullptr);
        EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    }
}

TEST(Library, MissingLibrariesAndEntryPointsAreNull)
{
    EXPECT_EQ(LoadLibrary("kvm4410_32.dll"), nullptr) << "SFP_DRIVER_LIBRARY names a missing file";
    EXPECT_EQ(LoadLibrary("libsfp-no-such-library.so"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);

    const HMODULE library = LoadLibrary("VISA32.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "sfp_no_such_entry_point"), nullptr);
    EXPECT_EQ(GetProcAddress(library, nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
}

TEST(Library, OtherNamesGoToTheLoaderAsTheyAre)
{
    const HMODULE library = LoadLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library, LoadLibrary("VISA32.DLL")) << "one file, one library";
}

}  // namespace
