/*
 * Exercises the application object: its empty start, what its accessors answer, the order in which
 * it releases things, and a complete start-up. The accessor tests fill the connection fields
 * directly and vary the installed instrument, so no connection has to be made. The release tests
 * use panels and an instrument that write to a shared log when they are deleted. The start-up
 * tests run InitInstance without a VISA library and follow it to the main window, or to the fatal
 * message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "framework/testing/Recorders.h"
#include "instrument/NonLiveInstrument.h"
#include "panel/Panel.h"
#include "panel/SFPObject.h"
#include "support/ScriptedInstrument.h"

namespace {

TEST(SfpApp, StartsEmptyAndIsTheCurrentApplication)
{
    CSfpApp app;
    // Constructing the object is enough to make it the one SfpApp() returns; no start-up call is
    // needed.
    EXPECT_EQ(&SfpApp(), &app);
    EXPECT_EQ(app.m_pInstrument, nullptr);
    EXPECT_EQ(app.m_lampColour, 0u);
    EXPECT_TRUE(app.m_panels.IsEmpty());
    EXPECT_EQ(app.m_panels.GetBlockSize(), 10);
    EXPECT_EQ(app.m_pMainPanel, nullptr);
    EXPECT_EQ(app.m_slot, 0);
    EXPECT_EQ(app.m_addressNumber, 0);
    EXPECT_EQ(app.m_resourceName, "");
    EXPECT_EQ(app.m_labelsFileName, "");
    EXPECT_EQ(app.m_interfaceType, 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

// Fills in what a connection would have recorded. The instrument is left out on purpose: the tests
// below install different ones, or none, over the same record.
void RecordConnection(CSfpApp& app)
{
    app.m_slot = 3;
    app.m_addressNumber = 24;
    app.m_resourceName = "VXI0::24::INSTR";
    app.m_labelsFileName = "x.lbl";
    app.m_interfaceType = 2;
}

TEST(SfpApp, AccessorsAnswerWhatTheConnectionRecordedOnlyWhileLive)
{
    CSfpApp app;
    RecordConnection(app);
    app.m_pInstrument = std::make_unique<ScriptedInstrument>(true);
    EXPECT_EQ(app.GetSlot(), 3);
    EXPECT_EQ(app.GetAddressNumber(), 24);
    EXPECT_EQ(app.GetAddressString(), "VXI0::24::INSTR");
    EXPECT_EQ(app.GetLabelsFileName(), "x.lbl");
    EXPECT_EQ(app.GetInterfaceType(), 2);
}

TEST(SfpApp, AccessorsAnswerUnknownWithoutALiveInstrument)
{
    CSfpApp app;
    RecordConnection(app);
    // The first pass has no instrument at all and the second has a non-live one; both must hide
    // the recorded values in the same way.
    for (bool installed : {false, true}) {
        if (installed) {
            app.m_pInstrument = std::make_unique<CNonLiveInstrument>();
        }
        EXPECT_EQ(app.GetSlot(), -1);
        EXPECT_EQ(app.GetAddressNumber(), -1);
        EXPECT_EQ(app.GetAddressString(), "Addr Unknown");
        EXPECT_EQ(app.GetLabelsFileName(), "x.lbl") << "the labels file name holds live or not";
        EXPECT_EQ(app.GetInterfaceType(), 0);
    }
}

// A panel and an instrument that note their deletion in one log.
class LoggedPanel : public CPanel {
public:
    // The log is held by reference, so it has to outlive the panel. The tests declare it before
    // the application object, which is therefore destroyed first.
    LoggedPanel(const std::string& name, std::vector<std::string>& log) : CPanel(name), m_log(log) {}
    // m_name can still be read here because the base part of the object is destroyed after this
    // body has run.
    ~LoggedPanel() override { m_log.push_back("panel " + m_name); }

private:
    std::vector<std::string>& m_log;
};

class LoggedInstrument : public ScriptedInstrument {
public:
    explicit LoggedInstrument(std::vector<std::string>& log) : ScriptedInstrument(true), m_log(log) {}
    ~LoggedInstrument() override { m_log.push_back("instrument"); }

private:
    std::vector<std::string>& m_log;
};

// The list holds plain pointers from new, and ReleaseAll deletes the objects as well as emptying
// the list. The log proves that panels go before the instrument.
TEST(SfpApp, ReleaseAllDeletesThePanelsHeadToTailThenTheInstrument)
{
    std::vector<std::string> log;
    CSfpApp app;
    RecordConnection(app);
    app.m_pInstrument = std::make_unique<LoggedInstrument>(log);
    app.m_panels.AddTail(new LoggedPanel("first", log));
    app.m_panels.AddTail(new LoggedPanel("second", log));

    app.ReleaseAll();

    EXPECT_EQ(log, (std::vector<std::string>{"panel first", "panel second", "instrument"}));
    EXPECT_TRUE(app.m_panels.IsEmpty());
    EXPECT_EQ(app.m_pInstrument, nullptr);
    EXPECT_EQ(app.m_resourceName, "");
    EXPECT_EQ(app.m_labelsFileName, "");
}

TEST(SfpApp, OwnsWhatReleaseAllDidNotRelease)
{
    // The log stands outside the inner block, so the destructor of the application object has
    // finished by the time the entries are compared.
    std::vector<std::string> log;
    {
        CSfpApp app;
        app.m_pInstrument = std::make_unique<LoggedInstrument>(log);
        app.m_panels.AddTail(new LoggedPanel("only", log));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"panel only", "instrument"}));
}

struct StartCase {
    const char* arguments;
    const char* labelsFileName;
};

class InitInstanceTest : public testing::TestWithParam<StartCase> {};

// Runs with SFP_VISA_LIBRARY naming a file that does not exist: the start-up ends in the non-live
// panel after its message.
TEST_P(InitInstanceTest, ReadsTheLabelsFileNameAndBringsUpTheMainWindow)
{
    // The arguments go into m_lpCmdLine before InitInstance, which takes the labels file name from
    // there.
    CSfpApp app;
    app.m_lpCmdLine = GetParam().arguments;
    MessageBoxRecorder recorder;
    const int waitCursor = AfxGetWaitCursorCount();
    // Guards the colour check further down: if the background were light grey already, that check
    // would pass without InitInstance having set anything.
    ASSERT_NE(AfxGetDialogBkColor(), RGB(192, 192, 192)) << "the platform's dialogs are light grey already";

    EXPECT_TRUE(app.InitInstance());

    EXPECT_EQ(AfxGetDialogBkColor(), RGB(192, 192, 192)) << "dialogs and message boxes are light grey";
    EXPECT_EQ(AfxGetDialogTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(app.m_labelsFileName, GetParam().labelsFileName);
    EXPECT_EQ(recorder.Texts(),
              std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel."});
    EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor);
    ASSERT_NE(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(app.m_pMainWnd->IsWindow());
    ASSERT_NE(app.m_pInstrument, nullptr);
    // The missing library does not stop the start-up; a non-live instrument is installed and the
    // window opens all the same.
    EXPECT_EQ(app.m_pInstrument->m_live, 0);
    EXPECT_EQ(app.m_panels.GetCount(), 1);
    EXPECT_NE(app.m_panels.Find("Main Panel"), nullptr);
    EXPECT_EQ(app.m_pMainPanel, app.m_panels.Find("Main Panel"));

    // Closing the main window releases everything.
    app.m_pMainWnd->DestroyWindow();
    // Destroying the window also resets this pointer, so it must not be used to reach the window
    // afterwards.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(app.m_panels.IsEmpty());
    EXPECT_EQ(app.m_pInstrument, nullptr);
}

// Looking the panel up by name yields the planted object, whose class is not the panel's, and the
// conversion fails. InitInstance still returns true, so the failure shows in the second message
// and in the null window pointer, not in the result.
TEST(SfpApp, AStartUpThatCannotFindItsPanelStopsAfterTheFatalMessage)
{
    CSfpApp app;
    // An object of another class under the panel's name comes first in the list.
    app.m_panels.AddTail(new CSFPObject("Main Panel"));
    MessageBoxRecorder recorder;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(recorder.Texts(),
              (std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel.",
                                        "CPan1Obj failed conversion, fatal"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "the main window is gone";
    EXPECT_EQ(app.m_pMainPanel, nullptr) << "no panel was opened";
    EXPECT_TRUE(app.m_panels.IsEmpty()) << "everything was released";
    EXPECT_EQ(app.m_pInstrument, nullptr);
}

// No arguments give the default name, while "-n -l" gives an empty one because the option is
// present without a value.
INSTANTIATE_TEST_SUITE_P(Cases, InitInstanceTest,
                         testing::Values(StartCase{"", "kvm4410.lbl"}, StartCase{"-L X.LBL -R", "x.lbl"},
                                         StartCase{"-l a.lbl /l b.lbl", "b.lbl"}, StartCase{"-n -l", ""}));

}  // namespace
