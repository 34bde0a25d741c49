/*
 * Checks the panel objects behind the window: their labels and relay states, their class records,
 * the lookup by name and the opening and closing of the panel's window. The fixture supplies an
 * application with a non-live instrument, and constructing a CPan1Obj loads the labels, so files
 * and application settings must be in place before the panel is made. Relay states enter as a flat
 * array of crosspoints, are kept in the panel's matrix, and are passed on to the window's switch
 * matrix while one is open. Tests that need a parent window create a MainWindow first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/SfpApp.h"
#include "controls/SwitchMatrix.h"
#include "framework/FrameWnd.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/testing/Recorders.h"
#include "instrument/NonLiveInstrument.h"
#include "panel/Pan1Obj.h"
#include "panel/Panel.h"
#include "panel/PanelDlg.h"
#include "panel/SFPObjectList.h"
#include "support/TemporaryCurrentDirectory.h"

namespace {

// The application with its non-live instrument, in an empty current directory.
class PanelObjects : public testing::Test {
protected:
    // Set before any test body runs, because the panels made there load their labels with the help
    // of the application's instrument.
    PanelObjects() { m_app.m_pInstrument = std::make_unique<CNonLiveInstrument>(); }

    // Declared before the application, so it is constructed first and destroyed last; the
    // application lives entirely within the temporary directory.
    TemporaryCurrentDirectory m_directory;
    CSfpApp m_app;
};

// Checks for a terminator within kLabelSize before the entry is turned into a string, and names
// the entry if there is none.
std::string Label(const CPan1Obj& panel, int entry)
{
    EXPECT_NE(std::memchr(panel.m_label[entry], '\0', kLabelSize), nullptr) << "entry " << entry;
    return panel.m_label[entry];
}

TEST_F(PanelObjects, ConstructedWithDefaultsAndAllRelaysOpen)
{
    // The directory holds no labels file at this point, so the panel shows its built-in labels.
    CPan1Obj panel;
    EXPECT_EQ(panel.m_name, "Main Panel");
    EXPECT_EQ(panel.m_pDialog, nullptr);
    const char* const defaults[kLabelCount] = {"Col 0", "Col 1", "Col 2", "Col 3",
                                               "Row 0", "Row 1", "Row 2", "Row 3"};
    for (int entry = 0; entry < kLabelCount; ++entry) {
        EXPECT_EQ(Label(panel, entry), defaults[entry]);
        // Everything behind the text must be zero, not just the first byte: for "Col 0" these are
        // bytes 5 to 7. Label text written over an entry without its own terminator then still
        // ends properly.
        for (int i = static_cast<int>(std::strlen(defaults[entry])); i < kLabelSize; ++i) {
            EXPECT_EQ(panel.m_label[entry][i], '\0') << "entry " << entry << " behind its text";
        }
    }
    for (int row = 0; row < kMatrixSize; ++row) {
        for (int column = 0; column < kMatrixSize; ++column) {
            EXPECT_EQ(panel.m_relay[row][column], 0) << "row " << row << " column " << column;
        }
    }
}

TEST_F(PanelObjects, NonLivePanelReadsTheDefaultLabelsFileWhateverTheCommandLineSays)
{
    std::ofstream("kvm4410.lbl", std::ios::binary) << "COL0[Default]\r\n[Addr]\r\nROW0[NonLive]\r\n";
    std::ofstream("other.lbl", std::ios::binary) << "COL0[Other]\r\n";
    // Names a file that exists and would give "Other", so the check for "Default" proves that this
    // setting is ignored for a non-live instrument.
    m_app.m_labelsFileName = "other.lbl";
    CPan1Obj panel;
    EXPECT_EQ(Label(panel, 0), "Default");
    EXPECT_EQ(Label(panel, 4), "NonLive") << "the non-live address text is Addr Unknown";
}

TEST_F(PanelObjects, NonLivePanelNeverWritesTheExample)
{
    // With this name a labels file that is missing would be written as an example. The non-live
    // panel looks for kvm4410.lbl instead, so the directory stays empty.
    m_app.m_labelsFileName = "kvm7720.lbl";
    CPan1Obj panel;
    EXPECT_TRUE(m_directory.empty());
}

// Follows m_pBaseClass from the most derived class upwards; IsKindOf depends on this chain being
// complete and in order.
TEST_F(PanelObjects, ClassRecordsInOneLineOfDescent)
{
    CPan1Obj panel;
    const CRuntimeClass* record = panel.GetRuntimeClass();
    for (const char* name : {"CPan1Obj", "CPanel", "CSFPObject", "CObject"}) {
        // Stops the test if the chain ends early, since the next lines read through the pointer.
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->m_lpszClassName, name);
        record = record->m_pBaseClass;
    }
    // CObject is the root, so its record has no base.
    EXPECT_EQ(record, nullptr);

    CPanel plain("plain");
    EXPECT_EQ(plain.GetRuntimeClass(), &CPanel::runtimeClass);
    EXPECT_TRUE(plain.IsKindOf(&CSFPObject::runtimeClass));
    // Kinship runs upwards only: a CPanel is a CSFPObject, but not the CPan1Obj derived from it.
    EXPECT_FALSE(plain.IsKindOf(&CPan1Obj::runtimeClass));
    CSFPObject object("object");
    EXPECT_EQ(object.GetRuntimeClass(), &CSFPObject::runtimeClass);
}

// Copies the flat array row by row into the panel. The size comes from m_relay because the array
// parameter is really a pointer, whose sizeof would be that of an address.
void SetRelays(CPan1Obj& panel, const int relays[kCrosspointCount])
{
    std::memcpy(panel.m_relay, relays, sizeof panel.m_relay);
}

// A non-negative entry replaces its relay's state and a negative one leaves it alone, so a caller
// can change one crosspoint without knowing the others.
TEST_F(PanelObjects, SetRelayStatesTakesEveryNonNegativeEntry)
{
    CPan1Obj panel;
    const int pattern[kCrosspointCount] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1};
    SetRelays(panel, pattern);

    int unchanged[kCrosspointCount];
    std::fill(std::begin(unchanged), std::end(unchanged), -1);
    panel.SetRelayStates(unchanged);
    EXPECT_EQ(std::memcmp(panel.m_relay, pattern, sizeof pattern), 0) << "all -1 changes nothing";

    int channel12[kCrosspointCount];
    std::fill(std::begin(channel12), std::end(channel12), -1);
    // Entry i belongs to row i / 4 and column i % 4, so 6 is row 1, column 2. The pattern has 0
    // there, so the 1 is a visible change.
    channel12[6] = 1;
    panel.SetRelayStates(channel12);
    int expected[kCrosspointCount];
    std::memcpy(expected, pattern, sizeof pattern);
    expected[6] = 1;
    EXPECT_EQ(std::memcmp(panel.m_relay, expected, sizeof expected), 0) << "entry 6 is row 1, column 2";

    // The -7 shows that any negative value means no change, not just -1. Entry 5, for example, is
    // -1 and keeps the 1 it had from the pattern.
    const int mixed[kCrosspointCount] = {0, -1, 0, -7, 1, -1, 1, 0, 0, 0, -1, 1, -1, -1, 0, 1};
    panel.SetRelayStates(mixed);
    for (int i = 0; i < kCrosspointCount; ++i) {
        // Compares with the state before this call, which includes entry 6 from the previous step,
        // not with the original pattern.
        EXPECT_EQ(panel.m_relay[i / kMatrixSize][i % kMatrixSize], mixed[i] >= 0 ? mixed[i] : expected[i])
            << "entry " << i;
    }
    EXPECT_EQ(panel.m_pDialog, nullptr) << "a hidden panel stays hidden";
}

// Two panels share a name and a third comes first in the list, so the result depends on both the
// name and the order of adding.
TEST_F(PanelObjects, FindComparesTheWholeNameByteForByte)
{
    auto* panel = new CPan1Obj;
    auto* other = new CPanel("Other");
    auto* second = new CPanel("Main Panel");
    m_app.m_panels.AddTail(other);
    m_app.m_panels.AddTail(panel);
    m_app.m_panels.AddTail(second);

    EXPECT_EQ(m_app.m_panels.Find("Main Panel"), panel) << "the first of two with the name";
    EXPECT_EQ(m_app.m_panels.Find("Other"), other);
    for (const char* name : {"main panel", "MAIN PANEL", "Main Panel ", "Main", "", "Main\0Panel"}) {
        EXPECT_EQ(m_app.m_panels.Find(name), nullptr) << "'" << name << "'";
    }
    // Eleven bytes are the ten of the name plus a zero. The length is given explicitly so that the
    // zero is part of the string; a comparison that stopped at a zero would wrongly match.
    EXPECT_EQ(m_app.m_panels.Find(std::string("Main Panel\0", 11)), nullptr);
}

TEST_F(PanelObjects, ConvertToPan1ObjTakesAPanel)
{
    CPan1Obj panel;
    MessageBoxRecorder recorder;
    EXPECT_EQ(CSFPObject::ConvertToPan1Obj(&panel), &panel);
    EXPECT_TRUE(recorder.Boxes().empty());
}

// The plain panel carries the name of the real one, so the conversion has to go by class and not
// by name.
TEST_F(PanelObjects, ConvertToPan1ObjFailsFatallyOnNullAndOnOtherClasses)
{
    CPanel plain("Main Panel");
    for (CSFPObject* object : {static_cast<CSFPObject*>(nullptr), static_cast<CSFPObject*>(&plain)}) {
        // A new recorder for each object, so each failure must account for exactly one box.
        MessageBoxRecorder recorder;
        EXPECT_EQ(CSFPObject::ConvertToPan1Obj(object), nullptr);
        ASSERT_EQ(recorder.Boxes().size(), 1u);
        EXPECT_EQ(recorder.Boxes()[0].text, "CPan1Obj failed conversion, fatal");
        EXPECT_EQ(recorder.Boxes()[0].caption, "KV M4410 SFP");
        EXPECT_EQ(recorder.Boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    }
}

// A main window for the panel to open in.
class MainWindow : public CFrameWnd {
public:
    MainWindow()
    {
        Create("KV M4410A", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 402, 404));
        // Registers the window with the application, where a failed conversion finds the window to
        // destroy and an opening panel finds its parent.
        SfpApp().m_pMainWnd = this;
    }
};

// The panel list is empty, so Find returns null and the conversion fails. The C++ object is on the
// stack and outlives its window, which is why it can still be asked about it.
TEST_F(PanelObjects, ConvertToPan1ObjFailureDestroysTheMainWindow)
{
    MainWindow mainWindow;
    MessageBoxRecorder recorder;
    EXPECT_EQ(CSFPObject::ConvertToPan1Obj(m_app.m_panels.Find("Main Panel")), nullptr);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"CPan1Obj failed conversion, fatal"});
    EXPECT_FALSE(mainWindow.IsWindow());
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
}

// Follows one panel through opening, two updates and closing, and compares its own states with
// those of the window's matrix after each change.
TEST_F(PanelObjects, ShownPanelPassesTheStatesToItsWindow)
{
    MainWindow mainWindow;
    CPan1Obj panel;
    // Set before Open, while there is no window to tell, so the matrix can have it only by copying
    // the panel's states when it is built.
    panel.m_relay[3][3] = 1;

    panel.Open();
    ASSERT_NE(panel.m_pDialog, nullptr);
    EXPECT_TRUE(panel.m_pDialog->IsWindow());
    EXPECT_EQ(panel.m_pDialog->GetParent(), &mainWindow);
    EXPECT_EQ(m_app.m_pMainPanel, &panel);
    ASSERT_NE(panel.m_pDialog->m_pMatrix, nullptr);
    // Refers into the open window, so it may be used only until Close below destroys that window.
    const CSwitchMatrix& matrix = *panel.m_pDialog->m_pMatrix;
    EXPECT_EQ(matrix.m_crosspoint[3][3], 1) << "the window is built from the panel's states";

    int states[kCrosspointCount];
    std::fill(std::begin(states), std::end(states), -1);
    states[6] = 1;
    panel.SetRelayStates(states);
    EXPECT_EQ(panel.m_relay[1][2], 1);
    EXPECT_EQ(matrix.m_crosspoint[1][2], 1) << "entry 6 reaches row 1, column 2 of the matrix";
    EXPECT_EQ(matrix.m_crosspoint[3][3], 1) << "-1 leaves the matrix's crosspoint alone";

    // 0 is a state like any other and opens the relay; entry 15 is row 3, column 3, the one closed
    // before the window existed.
    states[6] = 0;
    states[15] = 0;
    panel.SetRelayStates(states);
    EXPECT_EQ(matrix.m_crosspoint[1][2], 0);
    EXPECT_EQ(matrix.m_crosspoint[3][3], 0);

    // The window deletes itself once destroyed; a second Close finds none.
    panel.Close();
    EXPECT_EQ(panel.m_pDialog, nullptr);
    EXPECT_EQ(m_app.m_pMainPanel, &panel) << "closing does not change the main panel";
    panel.Close();
    EXPECT_EQ(panel.m_pDialog, nullptr);
    EXPECT_TRUE(mainWindow.IsWindow());
}

// The base class has no window of its own: Open creates none and does not make the panel the main
// one, and Close must cope with the null pointer.
TEST_F(PanelObjects, ClosingAPlainPanelWithoutAWindowDoesNothing)
{
    CPanel plain("plain");
    plain.Open();
    EXPECT_EQ(plain.m_pDialog, nullptr);
    EXPECT_EQ(m_app.m_pMainPanel, nullptr);
    plain.Close();
    EXPECT_EQ(plain.m_pDialog, nullptr);
}

}  // namespace
