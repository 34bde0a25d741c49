// The connection on simvisa and the card's driver (the build's own libraries, named for each run
// by SFP_VISA_LIBRARY and SFP_DRIVER_LIBRARY), on racks that each case describes, and on
// libraries that lack entry points. Every run ends with no VISA object left open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/SfpApp.h"
#include "connection/ConnectionResult.h"
#include "connection/SelectInstrumentDlg.h"
#include "core/CandidateList.h"
#include "core/Library.h"
#include "core/Log.h"
#include "core/VisaFunctions.h"
#include "core/VisaSearch.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Input.h"
#include "framework/testing/Recorders.h"
#include "instrument/DriverInstrument.h"
#include "instrument/NonLiveInstrument.h"
#include "resources/Resource.h"
#include "support/BuildPaths.h"
#include "support/TempFolder.h"
#include "support/VisaTrace.h"

namespace {

// Compared whole with the recorded box texts, so even the double spaces between sentences count.
constexpr const char* kNoVisa = "Could not find VISA.DLL.  Creating non live panel.";
constexpr const char* kNoDriver = "Could not find the instrument driver dll.  Creating non live panel.";
constexpr const char* kNoManager = "Open of default RM failed, creating non live panel.";
constexpr const char* kNoInstrument = "Did not find instrument.  Creating non live panel.";
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kDarkGrey = 0x404040;
constexpr const char* kSimVisa = "libsimvisa.so";
constexpr const char* kDriver = "libkvm4410_32.so";
constexpr const char* kMissingLibrary = "/nonexistent/library.so";
// Entry indexes start at 0, so -1 cannot be mistaken for a choice from the list.
constexpr int kCancel = -1;

// A card entry needs an accepted manufacturer and model to pass the search without -n, so cases
// that write their own attributes add this pair to them.
const std::string kCardIdentity = "VI_ATTR_MANF_ID: 0xFC1, VI_ATTR_MODEL_CODE: 0xFF2";

// One simulated card of the rack: its resource name, attributes and further lines of its entry.
std::string Card(const std::string& name, const std::string& attributes, const std::string& more = "")
{
    // The indentation is part of the YAML: the name sits two spaces in and its keys four. `more`
    // therefore has to bring its own four spaces and its closing newline.
    return "  " + name + ":\n    device: card\n    attributes: {" + attributes + "}\n" + more;
}

std::string VxiName(int logicalAddress)
{
    return "VXI0::" + std::to_string(logicalAddress) + "::INSTR";
}

// A KV M4410 in slot 3 of a VXI mainframe.
std::string VxiCard(int logicalAddress, const std::string& more = "")
{
    return Card(VxiName(logicalAddress),
                "VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: " + std::to_string(logicalAddress) +
                    ", " + kCardIdentity,
                more);
}

// A case can put a top-level "faults:" line in front of this text to make a VISA call fail for the
// whole rack. A fault inside a card's entry belongs to that card.
std::string Rack(const std::string& resources)
{
    return "resources:\n" + resources;
}

std::string LibraryFile(const std::string& file)
{
    // An absolute path is used as it stands, which lets kMissingLibrary name a file that is not
    // there. Other names are looked up through LibraryPath.
    return file.starts_with("/") ? file : LibraryPath(file);
}

// One run of the connection: the libraries and the rack it finds, the message boxes it shows,
// the Select Instrument dialogs it opens (answered with `choice`) and the VISA trace it leaves.
class ConnectionRun {
public:
    // What one dialog showed, copied while it was open, so that a case can compare it after the
    // connection has returned.
    struct Shown {
        bool selectInstrument = false;
        std::string caption;
        std::vector<std::string> entries;
        int selected = CB_ERR;
    };

    explicit ConnectionRun(const std::string& visa = kSimVisa, const std::string& driver = kDriver)
    {
        // The environment has to be ready before Connect, because the libraries and the trace file
        // are found through it. The final 1 replaces a value that is already set.
        setenv("SFP_VISA_LIBRARY", LibraryFile(visa).c_str(), 1);
        setenv("SFP_DRIVER_LIBRARY", LibraryFile(driver).c_str(), 1);
        setenv("SIMVISA_TRACE", Path("trace.txt").c_str(), 1);
        // The handler captures this object, so it may stay installed only as long as the run
        // lives. The one it replaces is kept for the destructor.
        m_previousHandler = AfxSetModalDialogHandler([this](CDialog& dialog) { return Answer(dialog); });
    }
    ~ConnectionRun()
    {
        // The instrument still holds the driver's session, so it has to go before the trace is
        // checked. Left to the member destructors, it would be released only after the check, and
        // after m_folder, which is declared later than app and so destroyed earlier.
        app.m_pInstrument.reset();
        EXPECT_EQ(Trace().OpenObjects(), std::set<std::string>{}) << "a VISA object stays open";
        AfxSetModalDialogHandler(m_previousHandler);
        // Cleared so that the next run does not inherit this one's libraries, rack or trace file.
        for (const char* variable :
             {"SFP_VISA_LIBRARY", "SFP_DRIVER_LIBRARY", "SIMVISA_TRACE", "SIMVISA_CONFIG"}) {
            unsetenv(variable);
        }
    }
    // A copy would share the handler's pointer to the first object, and its destructor would clear
    // the environment and put the handler back a second time.
    ConnectionRun(const ConnectionRun&) = delete;
    ConnectionRun& operator=(const ConnectionRun&) = delete;

    std::string Path(const std::string& file) const { return m_folder.Path(file); }
    void Write(const std::string& file, const std::string& text) const { m_folder.Write(file, text); }

    // The connection with `arguments` on `rack`. The wait cursor shows for every message and is
    // back where it was afterwards.
    void Connect(const std::string& rack, const std::string& arguments = "")
    {
        // SIMVISA_CONFIG is set here and not in the constructor, since the rack is known only now.
        // Files that the rack refers to, such as a card's state file, have to be written before
        // this call.
        Write("rack.yaml", rack);
        setenv("SIMVISA_CONFIG", Path("rack.yaml").c_str(), 1);
        // The arguments go through the real command-line reader, so a case also covers how an
        // option is spelt, such as -n against /N.
        app.m_connectionOptions = ReadCommandLine(arguments).connection;
        // Counts are compared with this starting value and not with zero, so an outer wait cursor
        // would not upset the checks.
        const int waitCursor = AfxGetWaitCursorCount();
        // The result is true for a non-live end as well; it says that an instrument was installed,
        // not that a card was found. It is false when one was there before.
        EXPECT_TRUE(app.ConnectInstrument());
        EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor) << "the wait cursor outlives the connection";
        for (const MessageBoxRecorder::Event& event : boxes.Events()) {
            EXPECT_EQ(event.waitCursorCount, waitCursor + 1) << event.box.text << ": without the wait cursor";
        }
    }

    VisaTrace Trace() const { return VisaTrace(Path("trace.txt")); }

    // The driver's session on `resource` is installed, with its time-out of 2000 ms; beside it
    // only the driver's own resource manager is open.
    void ExpectLive(const std::string& resource) const
    {
        // A failed ASSERT leaves this function but not the calling test. It is needed here because
        // the lines below dereference the pointer.
        ASSERT_NE(app.m_pInstrument, nullptr);
        EXPECT_NE(dynamic_cast<const CDriverInstrument*>(app.m_pInstrument.get()), nullptr);
        EXPECT_EQ(app.m_pInstrument->m_live, 1);
        EXPECT_EQ(app.m_lampColour, kGreen);
        EXPECT_EQ(app.m_resourceName, resource);
        EXPECT_EQ(app.GetAddressString(), resource);
        // The trace names objects by their handles, so the session is put into the same form
        // before it is looked up.
        const std::string session = VisaTrace::Handle(app.m_pInstrument->m_session);
        // A count of two also shows that the resource manager opened for the search has been
        // closed by now.
        const std::set<std::string> open = Trace().OpenObjects();
        EXPECT_EQ(open.size(), 2u) << "the driver's resource manager and session, nothing else";
        EXPECT_EQ(open.count(session), 1u) << "the instrument holds the driver's session";
        // The driver may give one operation of a slow call less than the session's time-out, and
        // then gives the session its own back; the last word is the connection's 2000 ms.
        const std::vector<std::string> calls = Trace().Calls("viSetAttribute");
        // Guards calls.back(), which is undefined on an empty vector.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "viSetAttribute(" + session + ", 0x3FFF001A, 2000) = VI_SUCCESS");
        // With position 0, rfind matches only at the start of the text. A call that sets another
        // attribute, or touches another session, therefore fails here whatever its value.
        for (const std::string& call : calls) {
            EXPECT_EQ(call.rfind("viSetAttribute(" + session + ", 0x3FFF001A, ", 0), 0u) << call;
        }
    }

    // The end state is the same whichever step gave up. The address reads "Addr Unknown" even when
    // -a named a resource, and nothing may stay open, not even a resource manager that did open.
    void ExpectNonLive() const
    {
        ASSERT_NE(app.m_pInstrument, nullptr);
        EXPECT_NE(dynamic_cast<const CNonLiveInstrument*>(app.m_pInstrument.get()), nullptr);
        EXPECT_EQ(app.m_lampColour, kDarkGrey);
        EXPECT_EQ(app.GetAddressString(), "Addr Unknown");
        EXPECT_EQ(Trace().OpenObjects(), std::set<std::string>{}) << "a VISA object stays open";
    }

    // Declared before app, so the recorder is still in place while app is destroyed.
    MessageBoxRecorder boxes;
    CSfpApp app;
    int choice = 0;  // the entry chosen in Select Instrument, or kCancel
    std::vector<Shown> dialogs;

private:
    // Stands in for the user. It reads what the dialog shows, then presses a key, so the dialog's
    // own handling of Enter and Escape decides the result that the connection sees.
    int Answer(CDialog& dialog)
    {
        Shown shown;
        // Only recorded here; the case checks it later, so an unexpected dialog is still answered
        // and does not stop the run.
        shown.selectInstrument = dynamic_cast<CSelectInstrumentDlg*>(&dialog) != nullptr;
        shown.caption = dialog.GetWindowText();
        CWnd* item = dialog.GetDlgItem(IDC_INSTRUMENT_LIST);
        // The static_cast below has no check of its own, so the class is confirmed first.
        if (item == nullptr || !item->IsKindOf(&CComboBox::runtimeClass)) {
            // ASSERT macros return without a value and cannot be used in a function that returns
            // int. Cancelling lets the connection come to an end after the failure is noted.
            ADD_FAILURE() << "no candidate list";
            return IDCANCEL;
        }
        auto& list = static_cast<CComboBox&>(*item);
        for (int i = 0; i < list.GetCount(); ++i) {
            std::string entry;
            list.GetLBText(i, entry);
            shown.entries.push_back(entry);
        }
        // Has to be read before SetCurSel below changes it, as the cases expect the dialog to open
        // with entry 0 selected.
        shown.selected = list.GetCurSel();
        dialogs.push_back(shown);
        if (choice == kCancel) {
            PressKey(dialog, TestKey::Escape);
        } else {
            list.SetCurSel(choice);
            PressKey(dialog, TestKey::Enter);
        }
        return dialog.GetModalResult();
    }

    TempFolder m_folder;
    ModalDialogHandler m_previousHandler;
};

// One row of the connection table. The defaults describe the plain run with both libraries
// present, no arguments, no message and no dialog, so a row names just what differs. A row with
// neither `messages` nor `live` expects a non-live end without a message box.
struct ConnectionCase {
    const char* what;
    std::string rack;
    std::string arguments{};
    std::vector<std::string> messages{};
    std::string live{};                 // the resource opened; empty: the non-live instrument
    std::vector<std::string> listed{};  // what Select Instrument lists; empty: not shown
    int choice = 0;
    const char* visa = kSimVisa;
    const char* driver = kDriver;
};

std::vector<ConnectionCase> ConnectionCases()
{
    // The model code is right and only the manufacturer is wrong, so this card is kept out only if
    // both are compared.
    const std::string otherMaker =
        Card("VXI0::7::INSTR", "VI_ATTR_INTF_TYPE: 2, VI_ATTR_MANF_ID: 0xF00, VI_ATTR_MODEL_CODE: 0xFF2");
    // Has no manufacturer or model at all, and still has to be listed when -n turns the filter
    // off.
    const std::string meter = Card("GPIB0::5::INSTR", "VI_ATTR_INTF_TYPE: 1, VI_ATTR_GPIB_PRIMARY_ADDR: 5");
    // The same pair is accepted in the GPIB-VXI row, with interface type 3, and refused here with
    // type 1. The filter therefore weighs the identity together with the interface.
    const std::string overGpib =
        Card("GPIB0::6::INSTR", "VI_ATTR_INTF_TYPE: 1, VI_ATTR_MANF_ID: 0xFFF, VI_ATTR_MODEL_CODE: 604");
    std::string elevenCards;
    std::vector<std::string> elevenNames;
    // The addresses run from 10 to 110, so entry 10, the last of the eleven, is VXI0::110::INSTR.
    for (int la = 1; la <= 11; ++la) {
        elevenCards += VxiCard(la * 10);
        elevenNames.push_back(VxiName(la * 10));
    }
    // Address 24 comes first on purpose: the list keeps the order of the rack and is not sorted,
    // so choice 1 means address 9.
    const std::string twoCards = VxiCard(24) + VxiCard(9);
    // Four spaces put this fault in one card's entry, so the other cards on the rack still open.
    const std::string openFails = "    faults: {viOpen: 0xBFFF0011}\n";
    // Warnings are not treated alike: one from viOpenDefaultRM lets the connection go on, but one
    // from viOpen or from an attribute read in the search drops the card. Manufacturer and model
    // count by their low 12 bits, so 0xFFC1 is taken as 0xFC1 and 0x1FF2 as 0xFF2. One remaining
    // candidate is opened without a dialog unless -n is given; two or more bring up the dialog.
    // Cancelling it, or a failing kvm4410_init, ends non-live without a box.
    return {
        {.what = "no VISA library: the driver is not tried",
         .rack = Rack(VxiCard(24)),
         .messages = {kNoVisa},
         .visa = kMissingLibrary,
         .driver = kMissingLibrary},
        {.what = "no driver library",
         .rack = Rack(VxiCard(24)),
         .messages = {kNoDriver},
         .driver = kMissingLibrary},
        {.what = "a driver without kvm4410_init",
         .rack = Rack(VxiCard(24)),
         .messages = {kNoDriver},
         .driver = "libkvm4410_partial.so"},
        {.what = "viOpenDefaultRM fails",
         .rack = "faults: {viOpenDefaultRM: 0xBFFF0000}\n" + Rack(VxiCard(24)),
         .messages = {kNoManager}},
        {.what = "viOpenDefaultRM warns",
         .rack = "faults: {viOpenDefaultRM: 0x3FFF0084}\n" + Rack(VxiCard(24)),
         .live = VxiName(24)},
        {.what = "viFindRsrc fails",
         .rack = "faults: {viFindRsrc: 0xBFFF0011}\n" + Rack(VxiCard(24)),
         .messages = {kNoInstrument}},
        {.what = "an empty rack", .rack = "resources: {}\n", .messages = {kNoInstrument}},
        {.what = "nothing is the card", .rack = Rack(otherMaker + meter), .messages = {kNoInstrument}},
        {.what = "one card", .rack = Rack(VxiCard(24)), .live = VxiName(24)},
        {.what = "one card with -n",
         .rack = Rack(VxiCard(24)),
         .arguments = "-n",
         .live = VxiName(24),
         .listed = {VxiName(24)}},
        {.what = "one card with /N",
         .rack = Rack(VxiCard(24)),
         .arguments = "/N",
         .live = VxiName(24),
         .listed = {VxiName(24)}},
        {.what = "the card among three", .rack = Rack(otherMaker + VxiCard(24) + meter), .live = VxiName(24)},
        {.what = "without the filter all three",
         .rack = Rack(otherMaker + VxiCard(24) + meter),
         .arguments = "-n",
         .live = VxiName(24),
         .listed = {"VXI0::7::INSTR", VxiName(24), "GPIB0::5::INSTR"},
         .choice = 1},
        {.what = "0xFFF, 604 over GPIB", .rack = Rack(overGpib), .messages = {kNoInstrument}},
        {.what = "0xFFF, 604 over GPIB with -n",
         .rack = Rack(overGpib),
         .arguments = "-n",
         .live = "GPIB0::6::INSTR",
         .listed = {"GPIB0::6::INSTR"}},
        {.what = "0xFFF, 604 over GPIB-VXI",
         .rack = Rack(Card("GPIB-VXI0::6::INSTR",
                           "VI_ATTR_INTF_TYPE: 3, VI_ATTR_MANF_ID: 0xFFF, VI_ATTR_MODEL_CODE: 604")),
         .live = "GPIB-VXI0::6::INSTR"},
        {.what = "the identity in the low 12 bits",
         .rack = Rack(
             Card(VxiName(24), "VI_ATTR_INTF_TYPE: 2, VI_ATTR_MANF_ID: 0xFFC1, VI_ATTR_MODEL_CODE: 0x1FF2")),
         .live = VxiName(24)},
        {.what = "the interface type unreadable, even with -n",
         .rack = Rack(VxiCard(24, "    faults: {viGetAttribute: {VI_ATTR_INTF_TYPE: 0xBFFF003E}}\n")),
         .arguments = "-n",
         .messages = {kNoInstrument}},
        {.what = "the manufacturer read with a warning",
         .rack = Rack(VxiCard(24, "    faults: {viGetAttribute: {VI_ATTR_MANF_ID: 0x3FFF0084}}\n")),
         .messages = {kNoInstrument}},
        {.what = "the first card does not open",
         .rack = Rack(VxiCard(24, openFails) + VxiCard(9)),
         .live = VxiName(9)},
        {.what = "a card that opens with a warning is passed over",
         .rack = Rack(VxiCard(24, "    faults: {viOpen: 0x3FFF0084}\n")),
         .messages = {kNoInstrument}},
        {.what = "two cards, the second chosen",
         .rack = Rack(twoCards),
         .live = VxiName(9),
         .listed = {VxiName(24), VxiName(9)},
         .choice = 1},
        {.what = "Select Instrument cancelled",
         .rack = Rack(twoCards),
         .listed = {VxiName(24), VxiName(9)},
         .choice = kCancel},
        {.what = "eleven cards, the last chosen",
         .rack = Rack(elevenCards),
         .live = VxiName(110),
         .listed = elevenNames,
         .choice = 10},
        {.what = "-a names the card",
         .rack = Rack(twoCards),
         .arguments = "-a vxi0::9::instr",
         .live = VxiName(9)},
        {.what = "-a and /a: /a counts",
         .rack = Rack(twoCards),
         .arguments = "-a vxi0::24::instr /a   vxi0::9::instr -l x.lbl",
         .live = VxiName(9)},
        {.what = "-a names nothing VISA knows", .rack = Rack(twoCards), .arguments = "-a vxi0::77::instr"},
        {.what = "-a with nothing behind it", .rack = Rack(twoCards), .arguments = "-a"},
        {.what = "kvm4410_init fails: the card does not open",
         .rack = Rack(VxiCard(24, openFails)),
         .arguments = "-a VXI0::24::INSTR"},
        {.what = "kvm4410_init fails: the reset fails",
         .rack = Rack(VxiCard(24, "    faults:\n      commands:\n        '^\\*RST': {status: 0xBFFF003E}\n")),
         .arguments = "-r"},
    };
}

TEST(ConnectInstrument, EndsLiveOnTheCardItFindsOrNonLiveWithItsMessage)
{
    for (const ConnectionCase& c : ConnectionCases()) {
        SCOPED_TRACE(c.what);
        // A fresh run for each row, since its destructor checks for open VISA objects and clears
        // the environment before the next row sets it.
        ConnectionRun run(c.visa, c.driver);
        run.choice = c.choice;
        run.Connect(c.rack, c.arguments);
        EXPECT_EQ(run.boxes.Texts(), c.messages);
        if (c.listed.empty()) {
            EXPECT_TRUE(run.dialogs.empty()) << "Select Instrument was shown";
        } else if (run.dialogs.size() != 1u) {
            // Recorded without leaving the loop, so the remaining rows still run. The branch also
            // keeps dialogs[0] from being read when there is no such entry.
            ADD_FAILURE() << "Select Instrument was shown " << run.dialogs.size() << " times";
        } else {
            EXPECT_TRUE(run.dialogs[0].selectInstrument);
            EXPECT_EQ(run.dialogs[0].caption, "Select Instrument");
            EXPECT_EQ(run.dialogs[0].entries, c.listed);
            EXPECT_EQ(run.dialogs[0].selected, 0) << "the first entry is selected";
        }
        // An empty `live` is a statement of its own: the run has to end on the non-live
        // instrument.
        if (c.live.empty()) {
            run.ExpectNonLive();
        } else {
            run.ExpectLive(c.live);
        }
    }
}

TEST(ConnectInstrument, ASessionThatDoesNotOpenLeavesItsReasonInTheLog)
{
    struct Case {
        const char* what;
        std::string card;
        const char* arguments;
        const char* reason;  // the driver's words for the status
    };
    // The first card fails when it is opened, the second only when -r sends the reset, so both
    // ways for the driver's init to fail are covered.
    const Case cases[] = {
        {"the card does not open", VxiCard(24, "    faults: {viOpen: 0xBFFF0011}\n"), "-a VXI0::24::INSTR",
         "0xBFFF0011"},
        {"the reset fails",
         VxiCard(24, "    faults:\n      commands:\n        '^\\*RST': {status: 0xBFFF003E}\n"), "-r",
         "0xBFFF003E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectionRun run;
        // Capturing starts just before Connect and ends just after it, so the text holds what the
        // connection wrote and not the output of the checks.
        testing::internal::CaptureStderr();
        run.Connect(Rack(c.card), c.arguments);
        const std::string log = testing::internal::GetCapturedStderr();
        run.ExpectNonLive();
        EXPECT_TRUE(run.boxes.Texts().empty()) << "no box says so";
        const std::string::size_type line =
            log.find("sfp.connect: the driver session on \"VXI0::24::INSTR\"");
        ASSERT_NE(line, std::string::npos) << log;
        // Cuts out the one log line. If no newline follows, find gives npos, the length becomes
        // very large and substr stops at the end of the text.
        const std::string warning = log.substr(line, log.find('\n', line) - line);
        // The size check below wants more than 30 further characters behind the number, so a line
        // that ends with the bare status does not pass.
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        // The status's text as the driver gives it, which is more than its number.
        EXPECT_GT(warning.size(), warning.find(c.reason) + std::string(c.reason).size() + 30) << warning;
    }
}

// A description that simvisa cannot read: its words are in the panel's log, beside the box.
TEST(ConnectInstrument, SimvisasMessagesGoToTheLog)
{
    ConnectionRun run;
    testing::internal::CaptureStderr();
    // The list is never closed, so this is not valid YAML. The error shows up when the default
    // resource manager is opened, which is why the box is the one for that step.
    run.Connect("resources: [");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.boxes.Texts(), std::vector<std::string>{kNoManager});
    run.ExpectNonLive();
    const std::string::size_type line = log.find("sfp.connect: simvisa: ");
    ASSERT_NE(line, std::string::npos) << log;
    // The line has to name the rack file, so that a reader of the log knows which description to
    // mend.
    EXPECT_NE(log.substr(line, log.find('\n', line) - line).find("rack.yaml"), std::string::npos) << log;
}

// A VISA whose viFindNext fails and leaves the buffer as it was, with the previous description in
// it, as a library may: the search must not take that resource for the next one.
ViStatus FailingFindNext(ViFindList, char*)
{
    return VI_ERROR_RSRC_NFOUND;
}

TEST(VisaSearch, AFailingViFindNextEndsTheSearchWithoutTheSameResourceTwice)
{
    // Declared first and so destroyed last: the search is gone by the time the destructor looks
    // for open VISA objects.
    ConnectionRun run;
    // Connect is not used here, as it would load the library's own viFindNext; the rack is
    // therefore set up by hand.
    run.Write("rack.yaml", Rack(VxiCard(24) + VxiCard(9)));
    setenv("SIMVISA_CONFIG", run.Path("rack.yaml").c_str(), 1);
    HMODULE library = LoadLibrary(LibraryFile(kSimVisa).c_str());
    ASSERT_NE(library, nullptr);
    VisaFunctions visa(library);
    // Replaced before the search gets the table. The other entry points stay those of simvisa, so
    // viFindRsrc still finds two cards.
    visa.findNext = FailingFindNext;
    VisaSearch search(visa);
    ASSERT_EQ(search.OpenDefaultRM(), VI_SUCCESS);
    CandidateList candidates;
    search.FindCandidates(true, candidates);
    // The first card comes from viFindRsrc and the failing call ends the search. Taking the stale
    // buffer for a result would make the count 2.
    ASSERT_EQ(candidates.Count(), 1);
    EXPECT_STREQ(candidates.Entries()[0].get(), VxiName(24).c_str());
}

// What one set of attributes should leave behind. A slot or address of -1 means that no value was
// found.
struct AddressCase {
    const char* attributes;
    std::int32_t slot;
    std::int32_t address;
    std::uint16_t interfaceType;
    bool gpibRead;                 // the GPIB addresses are asked for
    const char* warned = nullptr;  // attributes whose reads answer a warning with their value
};

TEST(ConnectInstrument, RecordsWhereTheCardSits)
{
    // The GPIB addresses are read only when neither slot nor logical address gave a value; slot 0
    // counts as a value. They combine as 10000 + 100 * primary + secondary, so 9 and 14 give 10000
    // + 900 + 14 = 10914, and both are needed: 9 alone leaves -1. Reading 16 bits as unsigned
    // turns a slot of -1 into 65535, which keeps it apart from the unknown -1.
    const AddressCase cases[] = {
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 24", 3, 24, 2, false},
        {"VI_ATTR_INTF_TYPE: 3, VI_ATTR_GPIB_PRIMARY_ADDR: 9, VI_ATTR_GPIB_SECONDARY_ADDR: 14", -1, 10914, 3,
         true},
        {"VI_ATTR_INTF_TYPE: 3, VI_ATTR_GPIB_PRIMARY_ADDR: 9", -1, -1, 3, true},
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_VXI_LA: 112, VI_ATTR_GPIB_PRIMARY_ADDR: 9, "
         "VI_ATTR_GPIB_SECONDARY_ADDR: 14",
         -1, 112, 2, false},
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 0, VI_ATTR_GPIB_PRIMARY_ADDR: 9, VI_ATTR_GPIB_SECONDARY_ADDR: "
         "14",
         0, -1, 2, false},
        // The 16 bits read, as an unsigned number.
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: -1, VI_ATTR_VXI_LA: -32768", 65535, 32768, 2, false},
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_GPIB_PRIMARY_ADDR: 65535, VI_ATTR_GPIB_SECONDARY_ADDR: 65535", -1,
         10000 + 100 * 65535 + 65535, 2, true},
        // A warning is no value, for the slot and address as for the others.
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 24, VI_ATTR_GPIB_PRIMARY_ADDR: 9, "
         "VI_ATTR_GPIB_SECONDARY_ADDR: 14",
         -1, 10914, 2, true, "VI_ATTR_SLOT: 0x3FFF0082, VI_ATTR_VXI_LA: 0x3FFF0082"},
        {"VI_ATTR_INTF_TYPE: 2, VI_ATTR_SLOT: 3, VI_ATTR_VXI_LA: 24, VI_ATTR_GPIB_PRIMARY_ADDR: 9, "
         "VI_ATTR_GPIB_SECONDARY_ADDR: 14",
         -1, -1, 2, true,
         "VI_ATTR_SLOT: 0x3FFF0082, VI_ATTR_VXI_LA: 0x3FFF0082, VI_ATTR_GPIB_SECONDARY_ADDR: 0x3FFF0082"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        ConnectionRun run;
        const std::string warnings =
            c.warned ? std::string("    faults: {viGetAttribute: {") + c.warned + "}}\n" : std::string();
        // The identity is added so that the search accepts the card; the resource name is the same
        // in each case and has no part in the expected address.
        run.Connect(Rack(Card("VXI0::5::INSTR", std::string(c.attributes) + ", " + kCardIdentity, warnings)));
        run.ExpectLive("VXI0::5::INSTR");
        // Each value is checked both in the field and through its getter, which have to agree.
        EXPECT_EQ(run.app.m_slot, c.slot);
        EXPECT_EQ(run.app.GetSlot(), c.slot);
        EXPECT_EQ(run.app.m_addressNumber, c.address);
        EXPECT_EQ(run.app.GetAddressNumber(), c.address);
        EXPECT_EQ(run.app.GetInterfaceType(), c.interfaceType);
        int gpibReads = 0;
        for (const std::string& call : run.Trace().Calls("viGetAttribute")) {
            // Looks for the attribute number between its separators, so the handle in front and
            // the value behind do not matter.
            gpibReads += call.find(", 0x3FFF0172, ") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(gpibReads, c.gpibRead ? 1 : 0);
    }
}

// The lines of sfp.connect while it lives.
class ConnectLog {
public:
    // m_previous is bound before the body runs, so it refers to the old sink and not to kSink.
    ConnectLog() : m_previous(AfxLogSink()) { AfxSetLogSink(kSink); }
    ~ConnectLog()
    {
        AfxSetLogSink(m_previous);
        // The text is static and would otherwise run on into the next ConnectLog. For the same
        // reason two of them must not be alive at once.
        Lines().clear();
    }
    ConnectLog(const ConnectLog&) = delete;
    ConnectLog& operator=(const ConnectLog&) = delete;

    const std::string& Text() const { return Lines(); }

private:
    // The sink holds plain functions with no object behind them, so the text they add to has to be
    // reachable without a `this`.
    static std::string& Lines()
    {
        static std::string lines;
        return lines;
    }
    static void Keep(LogArea area, std::string_view text)
    {
        // Keep checks the area itself as well, so lines of other areas stay out even if it is
        // called for them.
        if (area == LogArea::Connect) Lines().append(text).append("\n");
    }
    static constexpr LogSink kSink{[](LogArea area) { return area == LogArea::Connect; }, &Keep, &Keep};

    const LogSink& m_previous;
};

TEST(ConnectInstrument, KeepsTheInterfaceTypeWhenItsReadFailsAfterTheSearch)
{
    // An error, and a warning, which is no value either.
    for (const char* status : {"0xBFFF003E", "0x3FFF0082"}) {
        SCOPED_TRACE(status);
        ConnectionRun run;
        // A marker that the card would not report, so a field left alone can be told from one that
        // was written.
        run.app.m_interfaceType = 7;
        // The search is skipped, so the card's unreadable interface type does not keep it out.
        const ConnectLog log;
        run.Connect(Rack(VxiCard(24, std::string("    faults: {viGetAttribute: {VI_ATTR_INTF_TYPE: ") +
                                         status + "}}\n")),
                    "-a vxi0::24::instr");
        run.ExpectLive(VxiName(24));
        // The failed read leaves the old value in place, while slot and address are still
        // recorded: one unreadable attribute does not stop the others.
        EXPECT_EQ(run.app.m_interfaceType, 7);
        EXPECT_EQ(run.app.m_slot, 3);
        EXPECT_EQ(run.app.m_addressNumber, 24);
        // The log says unknown although the field still holds 7, so it reports what was read and
        // not what is stored.
        EXPECT_NE(log.Text().find("slot 3, address 24, interface type unknown"), std::string::npos)
            << log.Text();
    }
}

TEST(ConnectInstrument, NothingIsReadOfASessionThatDidNotOpenWhereVisaOnlyWarns)
{
    // This library answers VI_WARN_NULL_OBJECT for every attribute of the null session.
    ConnectionRun run("libvisa_limited.so");
    // Set to 7 again to show that the field is not written. Taking the warnings for success would
    // put some value in its place.
    run.app.m_interfaceType = 7;
    const ConnectLog log;
    run.Connect(Rack(VxiCard(24, "    faults: {viOpen: 0xBFFF0011}\n")), "-a VXI0::24::INSTR");
    run.ExpectNonLive();
    // Slot and address stay at -1, the mark for unknown, although -a named a resource that
    // contains the number 24.
    EXPECT_EQ(run.app.m_slot, -1);
    EXPECT_EQ(run.app.m_addressNumber, -1);
    EXPECT_EQ(run.app.m_interfaceType, 7);
    EXPECT_NE(log.Text().find("slot unknown, address unknown, interface type unknown"), std::string::npos)
        << log.Text();
}

TEST(ConnectInstrument, ResourceNamedByMinusASkipsTheSearch)
{
    ConnectionRun run;
    run.Connect(Rack(VxiCard(24) + VxiCard(9)), "-l labels.lbl -a vxi0::9::instr");
    run.ExpectLive(VxiName(9));
    // An empty list means that viFindRsrc was not called at all, by the connection or by the
    // driver.
    EXPECT_TRUE(run.Trace().Calls("viFindRsrc").empty());
    const std::vector<std::string> opened = run.Trace().Calls("viOpen");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0].rfind("viOpen(", 0), 0u);
    // The name was typed in lower case, yet the first viOpen gets it in upper case. The handle in
    // front of it differs from run to run, so the start and the name are matched separately.
    EXPECT_NE(opened[0].find(", \"VXI0::9::INSTR\", 0, 0, "), std::string::npos) << opened[0];
}

struct ResetCase {
    const char* arguments;
    const char* closed;  // the card's answer for "00:33" once the session is open
};

TEST(ConnectInstrument, ResetsTheCardWhenAskedTo)
{
    // The last row has capitals, a slash and another option in front, and still has to reset the
    // card.
    const ResetCase cases[] = {
        {"", "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1"},
        {"-r", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"-L X.LBL /R", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ConnectionRun run;
        // Four rows of four crosspoints, with the first and the last closed. The query lists them
        // row by row, so the untouched card answers 1, fourteen zeros and 1.
        run.Write("card.state", "1000\n0000\n0000\n0001\n");
        run.Connect(Rack(VxiCard(24, "    state_file: card.state\n")), c.arguments);
        run.ExpectLive(VxiName(24));
        char closed[kInstrumentTextSize];
        // Asks the card through the installed instrument, so the answer shows the state after any
        // reset and not what the file held.
        run.app.m_pInstrument->RouteClosedListQuery(closed);
        EXPECT_STREQ(closed, c.closed);
    }
}

TEST(ConnectInstrument, VisaWithoutViFindNextIsNotCalled)
{
    ConnectionRun run("libvisa_partial.so");
    run.Connect(Rack(VxiCard(24)));
    EXPECT_EQ(run.boxes.Texts(), std::vector<std::string>{kNoVisa});
    run.ExpectNonLive();
    using CountFunction = int (*)();
    // Read while `run` is alive, because SFP_VISA_LIBRARY still points to the partial library
    // then. The counter belongs to that library, so a call would show up even if it left no trace.
    const auto calls = GetProc<CountFunction>(LoadLibrary("VISA32.DLL"), "partial_visa_call_count");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 0);
}

TEST(ConnectInstrument, DoesNothingOnceAnInstrumentIsInstalled)
{
    ConnectionRun run;
    // Installed directly and not through Connect, which expects ConnectInstrument to return true;
    // here the refusal is the point.
    run.app.m_pInstrument = std::make_unique<CNonLiveInstrument>();
    const CInstrument* installed = run.app.m_pInstrument.get();
    const int waitCursor = AfxGetWaitCursorCount();

    EXPECT_FALSE(run.app.ConnectInstrument());

    EXPECT_TRUE(run.boxes.Boxes().empty());
    // The same pointer as before, so the instrument was not replaced by another one of its kind.
    EXPECT_EQ(run.app.m_pInstrument.get(), installed);
    // Still 0, neither the green nor the dark grey that a connection would set.
    EXPECT_EQ(run.app.m_lampColour, 0u);
    EXPECT_EQ(AfxGetWaitCursorCount(), waitCursor);
}

TEST(NonLiveConnection, GivesTheNonLiveInstrumentWithTheDarkLampAndKeepsTheLocation)
{
    // The values stand for slot, address number, resource name and interface type. They come back
    // unchanged, so what was learnt about the card is kept even though the panel is not live.
    const ConnectionResult result = NonLiveConnection(CardLocation{3, 24, "VXI0::24::INSTR", 2});
    ASSERT_NE(result.instrument, nullptr);
    EXPECT_NE(dynamic_cast<const CNonLiveInstrument*>(result.instrument.get()), nullptr);
    EXPECT_EQ(result.instrument->m_live, 0);
    EXPECT_EQ(result.lampColour, kDarkGrey);
    EXPECT_EQ(result.location.slot, 3);
    EXPECT_EQ(result.location.addressNumber, 24);
    EXPECT_EQ(result.location.resourceName, "VXI0::24::INSTR");
    EXPECT_EQ(result.location.interfaceType, 2);
}

}  // namespace
