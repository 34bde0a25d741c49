// Runs with the framework's log on and forced to stderr (see CMakeLists.txt). The application's
// table names libraries of its own: the C library's maths part behind a missing file, files of
// which none loads, and a name with no file at all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Library.h"
#include "framework/WinApp.h"

namespace {

// The order matters: the first file cannot load, the second has the maths functions, and the third
// would load too, so a search that did not stop at the second would show in the file name.
std::vector<std::string> MathsFiles()
{
    return {"libsfp-no-such-library.so", "libm.so.6", "libc.so.6"};
}

// One full path and one bare name, as the log test expects both reasons in this order, parted by a
// semicolon.
std::vector<std::string> MissingFiles()
{
    return {"/nonexistent/libsfp-first.so", "libsfp-second.so"};
}

// The name is in the table but there is nothing to try, which has a log message of its own.
std::vector<std::string> NoFiles()
{
    return {};
}

const ResourceTable& LibraryTable()
{
    // Static, because the table returned by reference points at this array and both must outlive
    // the call.
    static constexpr LibraryResource libraries[] = {
        {"MATHS.DLL", &MathsFiles},
        {"missing.dll", &MissingFiles},
        {"NOWHERE.DLL", &NoFiles},
    };
    static constexpr ResourceTable table{{}, {}, {}, {}, {}, libraries};
    return table;
}

// The cosine of 0 is 1. A missing entry point gives -2, which no cosine can be, so it cannot pass
// for a result.
double Cosine(HMODULE library)
{
    const auto cosine = GetProc<double (*)(double)>(library, "cos");
    return cosine != nullptr ? cosine(0.0) : -2.0;
}

class Library : public testing::Test {
protected:
    CWinApp m_app{LibraryTable()};
};

TEST_F(Library, ANameInTheTableLoadsTheFirstOfItsFilesThatLoadsWhateverItsCase)
{
    for (const char* name : {"MATHS.DLL", "maths.dll", "Maths.Dll"}) {
        // Captured anew for each spelling, as the log repeats the name as the caller wrote it and
        // not as the table has it.
        testing::internal::CaptureStderr();
        const HMODULE library = LoadLibrary(name);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(library, nullptr) << name << " should load the table's second file";
        EXPECT_DOUBLE_EQ(Cosine(library), 1.0);
        const std::string file = AfxLibraryFile(library);
        EXPECT_NE(file.find("libm.so.6"), std::string::npos) << "not the third file: " << file;
        EXPECT_NE(log.find(std::string("LoadLibrary ") + name + " loaded " + file), std::string::npos)
            << "the log names the file that loaded: " << log;
    }
}

TEST_F(Library, ANameWhoseFilesAllFailIsNullAndTheLogSaysWhyForEach)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadLibrary("MISSING.DLL"), nullptr);
    EXPECT_EQ(LoadLibrary("nowhere.dll"), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("LoadLibrary MISSING.DLL failed: /nonexistent/libsfp-first.so: "), std::string::npos)
        << log;
    EXPECT_NE(log.find("; libsfp-second.so: "), std::string::npos) << log;
    EXPECT_NE(log.find("LoadLibrary nowhere.dll failed: no file stands for it"), std::string::npos) << log;
}

TEST_F(Library, MissingLibrariesAndEntryPointsAreNull)
{
    EXPECT_EQ(LoadLibrary("libsfp-no-such-library.so"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(AfxLibraryFile(nullptr), "");

    const HMODULE library = LoadLibrary("MATHS.DLL");
    ASSERT_NE(library, nullptr);
    // The library is known to have loaded, so a null here can only come from the entry point's
    // name.
    EXPECT_EQ(GetProcAddress(library, "sfp_no_such_entry_point"), nullptr);
    EXPECT_EQ(GetProcAddress(library, nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
}

TEST_F(Library, OtherNamesGoToTheLoaderAsTheyAre)
{
    const HMODULE library = LoadLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    // The table leads MATHS.DLL to the same file, so both routes must give an equal handle.
    EXPECT_EQ(library, LoadLibrary("MATHS.DLL")) << "one file, one library";
}

// A plain TEST with no fixture, so no CWinApp exists and the table is not consulted. It needs a
// suite name of its own, since GoogleTest does not allow TEST and TEST_F to share one.
TEST(LibraryWithoutApplication, EveryNameGoesToTheLoaderAsItIs)
{
    EXPECT_EQ(LoadLibrary("MATHS.DLL"), nullptr) << "no application, no table";
    EXPECT_DOUBLE_EQ(Cosine(LoadLibrary("libm.so.6")), 1.0);
}

}  // namespace
