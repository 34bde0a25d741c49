// Runs with SFP_VISA_LIBRARY naming a file that does not exist.

#include <gtest/gtest.h>

#include <memory>

#include "app/SfpApp.h"
#include "framework/MessageBox.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Recorders.h"
#include "instrument/NonLiveInstrument.h"

namespace {

// ConnectInstrument answers true although no card was found: the result tells that an instrument
// was installed, live or not. The next test gets false because one was there already.
TEST(ConnectInstrument, WithoutVisaSaysSoAndInstallsTheNonLivePanel)
{
    CSfpApp app;
    MessageBoxRecorder recorder;
    const int waitCursor = AfxGetWaitCursorCount();

    EXPECT_TRUE(app.ConnectInstrument());

    // Fatal, because the lines below read the first box and an empty list has none to index.
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "Could not find VISA.DLL.  Creating non live panel.");
    EXPECT_EQ(recorder.Boxes()[0].caption, "KV M4410 SFP");
    EXPECT_EQ(recorder.Boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    ASSERT_NE(app.m_pInstrument, nullptr);
    EXPECT_NE(dynamic_cast<CNonLiveInstrument*>(app.m_pInstrument.get()), nullptr);
    // 0x404040 is 64 in red, green and blue alike, a dark grey.
    EXPECT_EQ(app.m_lampColour, 0x404040u);
    EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor);
    EXPECT_EQ(app.GetAddressString(), "Addr Unknown");
}

TEST(ConnectInstrument, DoesNothingOnceAnInstrumentIsInstalled)
{
    CSfpApp app;
    app.m_pInstrument = std::make_unique<CNonLiveInstrument>();
    const CInstrument* installed = app.m_pInstrument.get();
    MessageBoxRecorder recorder;
    const int waitCursor = AfxGetWaitCursorCount();

    EXPECT_FALSE(app.ConnectInstrument());

    EXPECT_TRUE(recorder.Boxes().empty());
    EXPECT_EQ(app.m_pInstrument.get(), installed);
    // Still the 0 of a fresh application: a call that installs nothing leaves the lamp alone.
    EXPECT_EQ(app.m_lampColour, 0u);
    EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor);
}

}  // namespace
