// The driver-backed instrument through the failure protocol, on the real driver and simvisa (the
// program's own libraries, found by SFP_DRIVER_LIBRARY and SFP_VISA_LIBRARY), and on a driver
// library that lacks entry points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "core/Exceptions.h"
#include "core/Library.h"
#include "framework/testing/Recorders.h"
#include "instrument/DriverInstrument.h"
#include "instrument/ReportInstrumentError.h"
#include "support/BuildPaths.h"
#include "support/TempFolder.h"

namespace {

// The statuses that the rack below injects, as it writes them.
constexpr ViStatus kWarning = VI_WARN_NSUP_ATTR_STATE;
constexpr ViStatus kIoError = VI_ERROR_IO;
// Not injected by the rack: this status comes back when RouteClose is given channel 44, which is
// outside the matrix.
constexpr ViStatus kParameter2 = VI_ERROR_PARAMETER2;
// One figure for each of the sixteen channels, row by row: 00 to 03, 10 to 13, 20 to 23, 30 to 33.
// Channel 21 is thus at index 4 * 2 + 1 = 9, and channel 13 at index 7.
constexpr const char* kAllOpen = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

// The card at VXI0::112 fails only where asked; every command to VXI0::9 times out.
const char* const kRack = R"yaml(
resources:
  VXI0::112::INSTR:
    device: card
    faults:
      commands:
        '^ROUT:CLOS \(@12\)': {timeout: true}
        '^ROUT:CLOS \(@13\)': {status: 0x3FFF0084}
        '^ROUT:CLOS \(@22\)': {error: ['-222,"Data out of range"', '-350,"Queue overflow"']}
        '^ROUT:OPEN \(@33\)': {status: 0xBFFF003E}
  VXI0::9::INSTR:
    device: card
    faults:
      commands:
        '.': {timeout: true}
)yaml";

class DriverInstrumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The rack has to be in place before a test opens its session, and each test writes its
        // own copy. The final 1 replaces a value that the environment may already hold.
        setenv("SIMVISA_CONFIG", m_folder.Write("rack.yaml", kRack).c_str(), 1);
        m_driver = LoadLibrary("kvm4410_32.dll");
        // A fatal failure in SetUp keeps the test body from running, so no test looks up functions
        // in a null library.
        ASSERT_NE(m_driver, nullptr) << "SFP_DRIVER_LIBRARY should name the build's driver";
    }
    void TearDown() override
    {
        // The instrument goes first, so that its session is closed while the rack's setting is
        // still there; the variable is then removed so that later tests do not inherit it.
        m_app.m_pInstrument.reset();
        unsetenv("SIMVISA_CONFIG");
    }

    // A driver session on the resource, with a short time-out so that the failures come quickly.
    CInstrument& Install(const char* resource)
    {
        ViSession session = 0;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has to return a reference.
        EXPECT_EQ(GetProc(m_driver, LOOKUP_NAME(kvm4410_init))(resource, 0, 0, &session), VI_SUCCESS);
        EXPECT_EQ(GetProc(m_driver, LOOKUP_NAME(kvm4410_timeOut))(session, 40), VI_SUCCESS);
        // Kept apart from the instrument so that a test can call the driver on the same session
        // directly, even after the instrument has been deleted.
        m_session = session;
        // The application owns the instrument. The reference returned below is valid until
        // m_pInstrument is reset or given another object.
        m_app.m_pInstrument = std::make_unique<CDriverInstrument>(session, m_driver);
        return *m_app.m_pInstrument;
    }

    // This is an instrument operation like the others: it can raise the user exception, and it
    // replaces the last status. A test that wants the status of an earlier call must read it
    // first.
    std::string Closed(CInstrument& instrument)
    {
        char result[kInstrumentTextSize];
        instrument.RouteClosedListQuery(result);
        return result;
    }

    // Members are destroyed from the last to the first, so the folder goes before the application.
    // TearDown has by then deleted the instrument that used them.
    CSfpApp m_app;
    HMODULE m_driver = nullptr;
    ViSession m_session = 0;
    TempFolder m_folder;
};

TEST_F(DriverInstrumentTest, OperationsReachTheCard)
{
    CInstrument& instrument = Install("VXI0::112::INSTR");
    EXPECT_EQ(instrument.m_live, 1);
    EXPECT_EQ(instrument.m_session, m_session);
    instrument.RouteClose(0);
    instrument.RouteClose(21);
    // Channel 0 is the first figure and channel 21 the tenth.
    EXPECT_EQ(Closed(instrument), "1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0");
    instrument.RouteOpen(0);
    // The range covers channels 20, 21, 22 and 23, so it opens 21 without naming it.
    instrument.RouteOpenList("20:23");
    EXPECT_EQ(Closed(instrument), kAllOpen);
    // Closes a channel again so that Reset has something to undo; otherwise the list would be all
    // zeros whether it worked or not.
    instrument.RouteClose(31);
    instrument.Reset();
    EXPECT_EQ(Closed(instrument), kAllOpen);
    char text[kInstrumentTextSize];
    instrument.SelfTest(text);
    EXPECT_STREQ(text, "0, Self test passed.");
    EXPECT_EQ(instrument.OperationComplete(), 1);
    // Starts at a value other than the expected 0, so the check below shows that the query wrote
    // the code.
    std::int32_t code = 99;
    instrument.ErrorQuery(&code, text);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "No error");
    EXPECT_EQ(instrument.GetLastStatus(), VI_SUCCESS);
    // This is not the 40 that Install gave the driver, so the figure does not follow a time-out
    // set on the session directly.
    EXPECT_EQ(instrument.GetTimeout(), 2000);
}

struct FailureCase {
    const char* name;
    const char* resource;
    // Receives the text buffer of the test; operations that return no text ignore it.
    std::function<void(CInstrument&, char*)> operation;
    bool writesText;  // SelfTest and RouteClosedListQuery: empty after a failure
    ViStatus status;
    // The message boxes expected from the report, in order, one for each error shown.
    std::vector<std::string> boxes;
};

// GoogleTest finds this function by its name and argument type when it prints a parameter; without
// it a failing case would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class DriverInstrumentFailure : public DriverInstrumentTest,
                                public testing::WithParamInterface<FailureCase> {};

// The protocol as every caller follows it: catch the user exception, report the last status.
TEST_P(DriverInstrumentFailure, RaisesAndIsReported)
{
    const FailureCase& c = GetParam();
    CInstrument& instrument = Install(c.resource);
    MessageBoxRecorder recorder;
    // Filled beforehand, so that an empty text after the failure proves that the operation cleared
    // it and did not merely leave it alone.
    char text[kInstrumentTextSize] = "left over";
    bool raised = false;
    ViStatus status = VI_SUCCESS;
    try {
        c.operation(instrument, text);
    } catch (const CUserException&) {
        raised = true;
        // Read before the report, because reporting the instrument's own errors queries the
        // instrument, and that query sets the last status anew.
        status = instrument.GetLastStatus();
        ReportInstrumentError(status);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(status, c.status);
    if (c.writesText) {
        EXPECT_STREQ(text, "") << "a failed operation leaves its text empty";
    }
    EXPECT_EQ(recorder.Texts(), c.boxes);
    // Only errors that the instrument itself reports are accompanied by a beep, one for each box:
    // the case with two queued errors expects 2, a time-out or an API failure 0.
    const bool byInstrument = c.status == KVM4410_ERROR_INSTRUMENT;
    EXPECT_EQ(recorder.BeepCount(), byInstrument ? static_cast<int>(c.boxes.size()) : 0);
}

// The cases on VXI0::112 use the channels that the rack makes fail, apart from 44, which is no
// channel at all; those on VXI0::9 fail whatever is sent. For channel 22 the two queued errors
// give two boxes, with the comma and quotes of each entry replaced by two spaces. The last
// argument turns the name into part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DriverInstrumentFailure,
                         testing::Values(FailureCase{"CloseTimesOut",
                                                     "VXI0::112::INSTR",
                                                     [](CInstrument& i, char*) { i.RouteClose(12); },
                                                     false,
                                                     VI_ERROR_TMO,
                                                     {"Time Out !"}},
                                         FailureCase{"OpenFailsInVisa",
                                                     "VXI0::112::INSTR",
                                                     [](CInstrument& i, char*) { i.RouteOpen(33); },
                                                     false,
                                                     kIoError,
                                                     {"API failure."}},
                                         FailureCase{"ChannelOutsideTheMatrix",
                                                     "VXI0::112::INSTR",
                                                     [](CInstrument& i, char*) { i.RouteClose(44); },
                                                     false,
                                                     kParameter2,
                                                     {"API failure."}},
                                         FailureCase{"InstrumentReportsTwoErrors",
                                                     "VXI0::112::INSTR",
                                                     [](CInstrument& i, char*) { i.RouteClose(22); },
                                                     false,
                                                     KVM4410_ERROR_INSTRUMENT,
                                                     {"Instrument reports error: -222  Data out of range",
                                                      "Instrument reports error: -350  Queue overflow"}},
                                         FailureCase{"SelfTestTimesOut",
                                                     "VXI0::9::INSTR",
                                                     [](CInstrument& i, char* t) { i.SelfTest(t); },
                                                     true,
                                                     VI_ERROR_TMO,
                                                     {"Time Out !"}},
                                         FailureCase{
                                             "SyncTimesOut",
                                             "VXI0::9::INSTR",
                                             [](CInstrument& i, char* t) { i.RouteClosedListQuery(t); },
                                             true,
                                             VI_ERROR_TMO,
                                             {"Time Out !"}},
                                         FailureCase{"ResetTimesOut",
                                                     "VXI0::9::INSTR",
                                                     [](CInstrument& i, char*) { i.Reset(); },
                                                     false,
                                                     VI_ERROR_TMO,
                                                     {"Time Out !"}},
                                         FailureCase{"OperationCompleteTimesOut",
                                                     "VXI0::9::INSTR",
                                                     [](CInstrument& i, char*) { i.OperationComplete(); },
                                                     false,
                                                     VI_ERROR_TMO,
                                                     {"Time Out !"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverInstrumentTest, WarningCompletesNormally)
{
    CInstrument& instrument = Install("VXI0::112::INSTR");
    EXPECT_NO_THROW(instrument.RouteClose(13));
    // A warning is a positive status: it is kept for the caller to read but raises nothing. The
    // list below shows that channel 13, at index 7, was closed all the same.
    EXPECT_EQ(instrument.GetLastStatus(), kWarning);
    EXPECT_EQ(Closed(instrument), "0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0");
    // The query inside Closed was the latest operation, and its success has replaced the warning.
    EXPECT_EQ(instrument.GetLastStatus(), VI_SUCCESS);
}

TEST_F(DriverInstrumentTest, ErrorQueryShowsATimeOutAndNeverRaises)
{
    CInstrument& instrument = Install("VXI0::9::INSTR");
    MessageBoxRecorder recorder;
    // The code and the message are treated differently on failure: the code keeps its 5, while the
    // message is emptied.
    std::int32_t code = 5;
    char message[kInstrumentTextSize] = "left over";
    EXPECT_NO_THROW(instrument.ErrorQuery(&code, message));
    EXPECT_EQ(instrument.GetLastStatus(), VI_ERROR_TMO);
    EXPECT_EQ(code, 5);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Time Out !"});
    // Inside the report of the instrument's own errors, too: the time-out ends it and is the one
    // box that explains the failure.
    recorder.Clear();
    // The status is passed by hand, without a failed operation before it. The report then asks the
    // instrument for its errors, and that query times out, so no instrument error is shown and
    // there is no beep.
    ReportInstrumentError(KVM4410_ERROR_INSTRUMENT);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"Time Out !"});
    EXPECT_EQ(recorder.BeepCount(), 0);
}

TEST_F(DriverInstrumentTest, AccessorsForwardToTheApplication)
{
    // Each number and each text differs from the others, so an accessor that returned the wrong
    // member would be noticed.
    m_app.m_slot = 3;
    m_app.m_addressNumber = 112;
    m_app.m_resourceName = "VXI0::112::INSTR";
    m_app.m_labelsFileName = "rack7.lbl";
    m_app.m_interfaceType = 2;
    CInstrument& instrument = Install("VXI0::112::INSTR");
    EXPECT_EQ(instrument.GetSlot(), 3);
    EXPECT_EQ(instrument.GetAddressNumber(), 112);
    EXPECT_EQ(instrument.GetAddressString(), "VXI0::112::INSTR");
    EXPECT_EQ(instrument.GetLabelsFileName(), "rack7.lbl");
    EXPECT_EQ(instrument.GetInterfaceType(), 2);
}

TEST_F(DriverInstrumentTest, DeletionClosesTheSession)
{
    Install("VXI0::112::INSTR");
    const auto routClos = GetProc(m_driver, LOOKUP_NAME(kvm4410_routClos));
    // Shows that the session works before the deletion; without this the error afterwards could
    // have another cause.
    EXPECT_EQ(routClos(m_session, 1), VI_SUCCESS);
    // Moved out of the application first, so that the deletion happens at the reset below and
    // TearDown finds nothing left to delete.
    std::unique_ptr<CInstrument> instrument = std::move(m_app.m_pInstrument);
    instrument.reset();
    EXPECT_EQ(routClos(m_session, 1), VI_ERROR_INV_OBJECT) << "the session should be closed";
}

TEST(DriverInstrumentPartial, MissingEntryPointsFailWithoutBeingCalled)
{
    CSfpApp app;
    HMODULE partial = LoadLibrary(LibraryPath("libkvm4410_partial.so").c_str());
    ASSERT_NE(partial, nullptr);
    const auto closeCount = GetProc<int (*)()>(partial, "partial_driver_close_count");
    const auto closedSession = GetProc<std::uint32_t (*)()>(partial, "partial_driver_closed_session");
    // The library keeps its count for as long as it is loaded, so the test compares with the count
    // at the start and does not assume zero.
    const int closesBefore = closeCount();
    // The session number is made up: no session is opened, and the library only has to hand 77
    // back as the one that was closed.
    app.m_pInstrument = std::make_unique<CDriverInstrument>(77, partial);
    CInstrument& instrument = *app.m_pInstrument;
    MessageBoxRecorder recorder;
    // The 16 characters beyond the documented size are there to reveal a write past the end of the
    // buffer.
    char text[kInstrumentTextSize + 16];
    const std::function<void()> missing[] = {
        [&] { instrument.Reset(); },
        [&] { instrument.OperationComplete(); },
        [&] { instrument.RouteOpen(1); },
        [&] { instrument.RouteOpenList("00:33"); },
        [&] { instrument.RouteClosedListQuery(text); },
    };
    for (const auto& operation : missing) {
        // Each operation is judged by its own boxes; without the clearing, those of the one before
        // would still be in the list.
        recorder.Clear();
        try {
            operation();
            // Reached only if the operation returned normally, which would otherwise go unnoticed.
            ADD_FAILURE() << "an operation without its entry point should raise";
        } catch (const CUserException&) {
            ReportInstrumentError(instrument.GetLastStatus());
        }
        EXPECT_EQ(instrument.GetLastStatus(), VI_ERROR_NSUP_OPER);
        EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"API failure."});
    }
    // The error query is missing too: no box, no exception; the report ends at once, with the one
    // box that it cannot do without.
    recorder.Clear();
    // In contrast to the five operations above, a missing error query is recorded in the last
    // status alone.
    std::int32_t code = 3;
    EXPECT_NO_THROW(instrument.ErrorQuery(&code, text));
    EXPECT_EQ(instrument.GetLastStatus(), VI_ERROR_NSUP_OPER);
    EXPECT_TRUE(recorder.Texts().empty());
    ReportInstrumentError(KVM4410_ERROR_INSTRUMENT);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{kUnnamedCardError});
    // What the library has still works.
    EXPECT_NO_THROW(instrument.RouteClose(13));
    EXPECT_EQ(instrument.GetLastStatus(), kWarning);
    // "%d, %s" of a full 255-character message is cut to the caller's 256 characters.
    std::fill(std::begin(text), std::end(text), '#');
    instrument.SelfTest(text);
    // The number, comma and space take 8 characters, so 256 - 1 - 8 = 247 of the 255 x's fit, and
    // the last place holds the terminating null.
    EXPECT_EQ(std::string(text), "-32768, " + std::string(kInstrumentTextSize - 1 - 8, 'x'));
    // The filler behind the first 256 characters must be untouched, which shows that the text was
    // cut and not merely ended early.
    EXPECT_TRUE(std::all_of(text + kInstrumentTextSize, std::end(text), [](char c) { return c == '#'; }));
    // None of the failures above may have closed the session; only the deletion that follows does.
    EXPECT_EQ(closeCount(), closesBefore);
    app.m_pInstrument.reset();
    EXPECT_EQ(closeCount(), closesBefore + 1) << "deletion closes the session exactly once";
    EXPECT_EQ(closedSession(), 77u);
}

}  // namespace
