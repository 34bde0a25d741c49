/*
 * Builds dialogs from a small table of templates and checks their layout, colours, commands and
 * lifetime. The fixture owns an application holding that table and a visible owner frame. In most
 * modal tests RunModal installs a handler that takes the place of the modal loop, so a test acts
 * on the shown dialog directly and its return value becomes DoModal's result. The test dialogs
 * note what happened to them in public members, which the tests read afterwards. The last test
 * runs the real loop and posts its click beforehand.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Exceptions.h"
#include "framework/Brush.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/FrameWnd.h"
#include "framework/PaintDC.h"
#include "framework/Styles.h"
#include "framework/WinApp.h"
#include "framework/testing/Capture.h"
#include "framework/testing/Input.h"

namespace {

constexpr int kApply = 301;
constexpr int kList = 303;

// Default button OK; the combo box is the first tab stop.
constexpr DialogItemTemplate kDefaultButtonItems[] = {
    {ControlClass::ComboBox, kList, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 4, 4, 60, 40},
    {ControlClass::Button, kApply, "&Apply", BS_PUSHBUTTON | WS_TABSTOP, 4, 20, 40, 14},
    {ControlClass::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 50, 20, 40, 14},
};
// No default button; Apply is the first tab stop.
constexpr DialogItemTemplate kPlainItems[] = {
    {ControlClass::Static, -1, "Plain", SS_LEFT, 4, 4, 40, 8},
    {ControlClass::Button, kApply, "&Apply", BS_PUSHBUTTON | WS_TABSTOP, 4, 20, 40, 14},
};
// Statics with a doubled ampersand, a mnemonic and neither.
constexpr int kDoubledStatic = 310;
constexpr int kMnemonicStatic = 311;
constexpr int kPlainStatic = 312;
constexpr DialogItemTemplate kStaticItems[] = {
    {ControlClass::Static, kDoubledStatic, "R&&D", SS_LEFT, 0, 0, 30, 10},
    {ControlClass::Static, kMnemonicStatic, "R&D", SS_LEFT, 0, 12, 30, 10},
    {ControlClass::Static, kPlainStatic, "RD", SS_LEFT, 0, 24, 30, 10},
};

constexpr DialogTemplate kDialogs[] = {
    {200, DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 10, 12, 100, 60, "Fixture", "MS Sans Serif", 8,
     kDefaultButtonItems},
    {201, DS_MODALFRAME | WS_CAPTION, 10, 12, 100, 60, "No system menu", "MS Sans Serif", 8, kPlainItems},
    {202, WS_CHILD | WS_VISIBLE, 0, 0, 60, 40, nullptr, "MS Sans Serif", 8, kStaticItems},
    {203, WS_CHILD, 8, 8, 30, 20, nullptr, "MS Sans Serif", 8, kPlainItems},
};
// Fills the dialog slot alone; these tests need no strings or menus.
constexpr ResourceTable kResources{{}, {}, kDialogs, {}, {}};

class TestDialog : public CDialog {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];

    using CDialog::CDialog;

    // Notes the visibility before anything else, then ends or throws if the test asks for it.
    // Ending does not return early: the base class still runs after EndDialog. The throw leaves
    // before it does.
    BOOL OnInitDialog() override
    {
        initialised = true;
        visibleDuringInit = IsWindowVisible();
        if (endDuringInit) {
            // The 5 must come back as DoModal's result.
            EndDialog(5);
        }
        if (throwDuringInit) {
            AfxThrowUserException();
        }
        return CDialog::OnInitDialog();
    }
    void OnApply() { ++applied; }

    bool endDuringInit = false;
    bool throwDuringInit = false;
    bool initialised = false;
    // Starts as true, so a check for false fails as well when OnInitDialog never ran.
    bool visibleDuringInit = true;
    int applied = 0;
};
const MessageMapEntry TestDialog::messageEntries[] = {msgmap::Command<&TestDialog::OnApply>(kApply)};
const MessageMap TestDialog::messageMap{&CDialog::messageMap, TestDialog::messageEntries};

// A dialog that replaces OK and Cancel, as the panel does.
class KeepOpenDialog : public TestDialog {
public:
    using TestDialog::TestDialog;
    // Neither override calls the base class, so OK and Cancel are counted and nothing ends the
    // dialog.
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
    int oks = 0;
    int cancels = 0;
};

// A dialog that paints itself dark grey.
class PaintingDialog : public CDialog {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];
    using CDialog::CDialog;
    // Fills the whole client area, so no pixel of the usual dialog background remains in it.
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CBrush brush(RGB(64, 64, 64));
        dc.FillRect(&client, &brush);
    }
};
const MessageMapEntry PaintingDialog::messageEntries[] = {msgmap::Paint<&PaintingDialog::OnPaint>()};
const MessageMap PaintingDialog::messageMap{&CDialog::messageMap, PaintingDialog::messageEntries};

class DialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Called before a window exists; the colour tests expect the dialog background to be
        // RGB(192, 192, 192).
        m_app.SetDialogBkColor();
        // Placed away from the screen's corner, so that mixing up screen and client coordinates
        // gives wrong numbers in the position checks.
        ASSERT_TRUE(m_frame.Create("Owner", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                   CRect(100, 80, 500, 400)));
        ProcessEvents();
    }
    void TearDown() override
    {
        // Cleared first, because a test may have set a handler that refers to its own local
        // variables, which are gone by now.
        AfxSetModalDialogHandler({});
        m_frame.DestroyWindow();
        ProcessEvents();
    }

    // Runs `dialog` modally with `drive` in place of the user; returns DoModal's result.
    static int RunModal(CDialog& dialog, const std::function<int(CDialog&)>& drive)
    {
        // The handler holds references to the arguments of this call, so it is removed again
        // before returning. If DoModal throws, that line is skipped and TearDown removes it.
        AfxSetModalDialogHandler([&](CDialog& shown) {
            // Handles the events of showing the dialog first, so that `drive` meets a dialog
            // already on screen.
            ProcessEvents();
            return drive(shown);
        });
        const int result = dialog.DoModal();
        AfxSetModalDialogHandler({});
        return result;
    }

    // The frame's client corner in screen coordinates, that is, without its caption and borders.
    // Child and owned dialogs are placed relative to this point.
    CPoint FrameClientOrigin() const
    {
        CPoint origin(0, 0);
        m_frame.ClientToScreen(&origin);
        return origin;
    }

    // Declared before the frame, so it is constructed first and destroyed last: the application
    // exists as long as the frame does.
    CWinApp m_app{kResources};
    CFrameWnd m_frame;
};

TEST_F(DialogTest, ModalDialogIsBuiltFromItsTemplateBeforeItShows)
{
    TestDialog dialog(200, &m_frame);
    const int result = RunModal(dialog, [&](CDialog& shown) {
        EXPECT_EQ(&shown, &dialog);
        EXPECT_TRUE(dialog.initialised);
        EXPECT_FALSE(dialog.visibleDuringInit) << "OnInitDialog must run before the dialog shows";
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_EQ(dialog.GetWindowText(), "Fixture");

        // The template's size is the client area: 100 x 60 units are 150 x 98 pixels; its
        // position (10, 12), that is (15, 20) pixels, is relative to the owner's client area.
        CRect client;
        dialog.GetClientRect(&client);
        // 60 units down are 97.5 pixels, which rounds up to 98.
        EXPECT_EQ(client, CRect(0, 0, 150, 98));
        CRect window;
        dialog.GetWindowRect(&window);
        const CPoint origin = FrameClientOrigin();
        EXPECT_EQ(window.TopLeft(), CPoint(origin.x + 15, origin.y + 20));

        // Apply at (4, 20), 40 x 14 units: edges 6, 33, 66, 55 in pixels.
        CWnd* pApply = dialog.GetDlgItem(kApply);
        // An EXPECT with an if, because an ASSERT returns without a value and this lambda has to
        // return an int.
        EXPECT_NE(pApply, nullptr);
        if (pApply != nullptr) {
            CRect button;
            pApply->GetWindowRect(&button);
            CPoint topLeft = button.TopLeft();
            dialog.ScreenToClient(&topLeft);
            EXPECT_EQ(topLeft, CPoint(6, 33));
            EXPECT_EQ(button.Width(), 60);
            // The edges are rounded, not the size: 20 units give 32.5, so 33, and 34 units give
            // 55.25, so 55, which makes 22. Converting the height of 14 units by itself would give
            // 22.75, so 23.
            EXPECT_EQ(button.Height(), 22);
            EXPECT_EQ(pApply->GetWindowText(), "&Apply");
        }
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_FALSE(dialog.IsWindow()) << "DoModal destroys its window before it returns";
}

TEST_F(DialogTest, KeysAndButtonsSendTheirCommands)
{
    struct Case {
        UINT templateId;
        std::function<void(TestDialog&)> act;
        int result;   // -1: still open
        int applied;  // Apply commands received
        const char* what;
    };
    // Both helpers return a lambda that captures by value, since it runs long after the helper's
    // parameters are gone.
    const auto key = [](TestKey k) { return [k](TestDialog& d) { PressKey(d, k); }; };
    const auto clickAt = [](int x, int y) { return [x, y](TestDialog& d) { ClickAt(d, CPoint(x, y)); }; };
    // In pixels, Apply spans 6 to 66 across and OK 75 to 135, both 33 to 55 down, so (10, 40) hits
    // Apply and (80, 40) hits OK. In 201 the static text is no tab stop, so Space goes to Apply.
    const Case cases[] = {
        {200, key(TestKey::Enter), IDOK, 0, "Enter: the default button's command"},
        {200, key(TestKey::Escape), IDCANCEL, 0, "Escape: Cancel"},
        {200, clickAt(10, 40), -1, 1, "a push button sends its ID"},
        {200, clickAt(80, 40), IDOK, 0, "the OK button"},
        {200, [](TestDialog& d) { ClickCloseBox(d); }, IDCANCEL, 0, "the close box: Cancel"},
        {201, key(TestKey::Space), -1, 1, "the first tab stop has the focus"},
        {201, key(TestKey::Escape), IDCANCEL, 0, "Escape without a default button"},
        {201, [](TestDialog& d) { ClickCloseBox(d); }, -1, 0, "no system menu: no close box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so neither the result nor the count carries over.
        TestDialog dialog(c.templateId, &m_frame);
        const int result = RunModal(dialog, [&](CDialog&) {
            c.act(dialog);
            // Returns what the action has set, or -1 if it ended nothing, so DoModal's result
            // shows which of the two happened.
            return dialog.GetModalResult();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.applied, c.applied);
    }
}

TEST_F(DialogTest, ReplacedOkAndCancelKeepTheDialogOpen)
{
    KeepOpenDialog dialog(200, &m_frame);
    RunModal(dialog, [&](CDialog&) {
        PressKey(dialog, TestKey::Enter);
        PressKey(dialog, TestKey::Escape);
        dialog.SendCommand(IDCANCEL);
        ClickCloseBox(dialog);
        EXPECT_TRUE(dialog.IsWindowVisible());
        return dialog.GetModalResult();
    });
    EXPECT_EQ(dialog.oks, 1);
    // Escape, the Cancel command and the close box all arrive at OnCancel, one each.
    EXPECT_EQ(dialog.cancels, 3);
    EXPECT_EQ(dialog.GetModalResult(), -1);
}

TEST_F(DialogTest, DialogThatEndsOrFailsDuringItsInitialisationIsNeverShown)
{
    bool handled = false;
    // Would run if a dialog got as far as being shown. None of the three below may reach it, which
    // the last check confirms.
    AfxSetModalDialogHandler([&](CDialog&) {
        handled = true;
        return 0;
    });
    TestDialog ending(200, &m_frame);
    ending.endDuringInit = true;
    EXPECT_EQ(ending.DoModal(), 5);
    EXPECT_FALSE(ending.IsWindow());

    TestDialog failing(200, &m_frame);
    failing.throwDuringInit = true;
    // The exception passes through DoModal to the caller, and the window is destroyed on the way.
    EXPECT_THROW(failing.DoModal(), CUserException);
    EXPECT_FALSE(failing.IsWindow());

    TestDialog missing(999, &m_frame);
    // Without a template there is no window and OnInitDialog does not run; -1 is the result.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.initialised);
    EXPECT_FALSE(missing.Create(999, &m_frame));
    EXPECT_FALSE(handled);
}

TEST_F(DialogTest, ComboBoxOfTheTemplateIsReachedAsCComboBox)
{
    TestDialog dialog(200, &m_frame);
    RunModal(dialog, [&](CDialog&) {
        CWnd* pItem = dialog.GetDlgItem(kList);
        EXPECT_NE(pItem, nullptr);
        // The cast further down is unchecked, so the runtime class is tested first and the lambda
        // leaves if it does not match.
        if (pItem == nullptr || !pItem->IsKindOf(&CComboBox::runtimeClass)) {
            ADD_FAILURE() << "control " << kList << " is no CComboBox";
            return 0;
        }
        auto& list = static_cast<CComboBox&>(*pItem);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetCurSel(), CB_ERR);
        // AddString returns the index of the new entry, here in the order of adding; a null text
        // is refused and adds nothing.
        EXPECT_EQ(list.AddString("VXI0::9::INSTR"), 0);
        EXPECT_EQ(list.AddString("GPIB0::9::14::INSTR"), 1);
        EXPECT_EQ(list.AddString(nullptr), CB_ERR);
        EXPECT_EQ(list.GetCurSel(), CB_ERR) << "adding entries selects none of them";
        EXPECT_EQ(list.SetCurSel(1), 1);
        EXPECT_EQ(list.GetCurSel(), 1);
        EXPECT_EQ(list.GetWindowText(), "GPIB0::9::14::INSTR");
        std::string text;
        // The return value is the length of the text, 14 characters for this entry.
        EXPECT_EQ(list.GetLBText(0, text), 14);
        EXPECT_EQ(text, "VXI0::9::INSTR");
        EXPECT_EQ(list.GetLBText(2, text), CB_ERR);
        // A failed read empties the string, so the text of the earlier read does not linger.
        EXPECT_EQ(text, "");
        EXPECT_EQ(list.SetCurSel(2), CB_ERR);
        EXPECT_EQ(list.GetCurSel(), CB_ERR) << "a selection outside the list clears it";
        list.ResetContent();
        EXPECT_EQ(list.GetCount(), 0);
        return 0;
    });
    // Has no window behind it, so the calls report CB_ERR and not an empty list.
    CComboBox unattached;
    EXPECT_EQ(unattached.AddString("x"), CB_ERR);
    EXPECT_EQ(unattached.GetCount(), CB_ERR);
}

TEST_F(DialogTest, ChildDialogSitsInItsParentsClientArea)
{
    TestDialog visible(202, &m_frame);
    ASSERT_TRUE(visible.Create(202, &m_frame));
    EXPECT_TRUE(visible.initialised);
    // The template has WS_VISIBLE, yet the dialog is shown only after OnInitDialog has run, as in
    // the modal case.
    EXPECT_FALSE(visible.visibleDuringInit);
    EXPECT_TRUE(visible.IsWindowVisible());
    EXPECT_EQ(visible.GetParent(), &m_frame);
    CRect client;
    visible.GetClientRect(&client);
    // 60 x 40 units: 60 * 1.5 = 90 and 40 * 1.625 = 65.
    EXPECT_EQ(client, CRect(0, 0, 90, 65));
    CPoint corner(0, 0);
    visible.ClientToScreen(&corner);
    EXPECT_EQ(corner, FrameClientOrigin());
    EXPECT_FALSE(visible.Create(203, &m_frame)) << "a dialog has one window";
    EXPECT_EQ(visible.GetTemplateId(), 202u) << "and keeps the template that made it";

    TestDialog hidden(203, &m_frame);
    ASSERT_TRUE(hidden.Create(203, &m_frame));
    EXPECT_FALSE(hidden.IsWindowVisible());
    CPoint hiddenCorner(0, 0);
    hidden.ClientToScreen(&hiddenCorner);
    // The corner goes through screen coordinates from the child to the frame. The template's (8,
    // 8) becomes 8 * 1.5 = 12 and 8 * 1.625 = 13.
    m_frame.ScreenToClient(&hiddenCorner);
    EXPECT_EQ(hiddenCorner, CPoint(12, 13));

    // Enter without a default button is OK, whose standard action hides a modeless dialog.
    visible.SetFocus();
    PressKey(visible, TestKey::Enter);
    EXPECT_EQ(visible.GetModalResult(), IDOK);
    EXPECT_FALSE(visible.IsWindowVisible());
    EXPECT_TRUE(visible.IsWindow());
}

// Count of dark (text) pixels per row.
std::vector<int> InkRows(const CapturedImage& image)
{
    std::vector<int> rows(image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const COLORREF pixel = image.Pixel(x, y);
            // A pixel is dark when its channels add up to less than 288, an average below 96. The
            // dialog grey adds up to 576 and is not counted, black text is.
            rows[y] += GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 3 * 96 ? 1 : 0;
        }
    }
    return rows;
}

int Sum(const std::vector<int>& rows)
{
    int sum = 0;
    for (int row : rows) {
        sum += row;
    }
    return sum;
}

TEST_F(DialogTest, StaticTextsShowMnemonicsInTheDialogColours)
{
    TestDialog dialog(202, &m_frame);
    ASSERT_TRUE(dialog.Create(202, &m_frame));
    ProcessEvents();
    const CapturedImage doubled = CaptureClient(*dialog.GetDlgItem(kDoubledStatic));
    const CapturedImage underlined = CaptureClient(*dialog.GetDlgItem(kMnemonicStatic));
    const CapturedImage plain = CaptureClient(*dialog.GetDlgItem(kPlainStatic));
    ASSERT_GT(plain.width, 0);
    // The top right corner is clear of the left-aligned text, so it shows the background.
    EXPECT_EQ(plain.Pixel(plain.width - 1, 0), RGB(192, 192, 192)) << "dialog background";
    // The window text keeps both ampersands; they become one when drawn.
    EXPECT_EQ(dialog.GetDlgItem(kDoubledStatic)->GetWindowText(), "R&&D");

    const std::vector<int> doubledInk = InkRows(doubled);
    const std::vector<int> underlinedInk = InkRows(underlined);
    const std::vector<int> plainInk = InkRows(plain);
    ASSERT_GT(Sum(plainInk), 0) << "the text is drawn";
    // "R&D" is "RD" with the D underlined: the same letters, plus one row of ink below them.
    int extraRows = 0;
    // The three statics are 30 x 10 units and each comes out 16 pixels high, so row y means the
    // same line of the text in both images.
    for (int y = 0; y < plain.height; ++y) {
        if (underlinedInk[y] != plainInk[y]) {
            ++extraRows;
            EXPECT_EQ(plainInk[y], 0) << "row " << y << ": the underline lies below the letters";
        }
    }
    EXPECT_GE(extraRows, 1) << "no underline drawn";
    // "R&&D" shows the ampersand itself.
    EXPECT_GT(Sum(doubledInk), Sum(plainInk) + extraRows);
}

TEST_F(DialogTest, DialogBackgroundIsTheDialogColourUnlessTheDialogPaintsItself)
{
    TestDialog plain(203, &m_frame);
    ASSERT_TRUE(plain.Create(203, &m_frame));
    // Template 203 lacks WS_VISIBLE, so the dialog has to be shown before there is anything to
    // capture.
    plain.ShowWindow(SW_SHOW);
    PaintingDialog painting(202, &m_frame);
    ASSERT_TRUE(painting.Create(202, &m_frame));
    ProcessEvents();
    const CapturedImage plainImage = CaptureClient(plain);
    const CapturedImage paintedImage = CaptureClient(painting);
    ASSERT_GT(plainImage.width, 0);
    ASSERT_GT(paintedImage.width, 0);
    // The bottom right corner lies outside the controls in both dialogs. In 203 the client area is
    // 45 x 33 pixels: the static ends at row 20 and Apply would begin at row 33, just below it.
    EXPECT_EQ(plainImage.Pixel(plainImage.width - 1, plainImage.height - 1), RGB(192, 192, 192));
    EXPECT_EQ(paintedImage.Pixel(paintedImage.width - 1, paintedImage.height - 1), RGB(64, 64, 64));
}

// A dialog whose Apply destroys its own window while its modal loop runs.
class SelfDestroyingDialog : public TestDialog {
public:
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMapEntry messageEntries[];
    using TestDialog::TestDialog;
    // Ends nothing through EndDialog, so the modal loop has to notice by itself that the window is
    // gone.
    void OnApply() { DestroyWindow(); }
};
// Has the same command ID as the entry in TestDialog's table. This table is searched first, so the
// click comes here and does not raise `applied`.
const MessageMapEntry SelfDestroyingDialog::messageEntries[] = {
    msgmap::Command<&SelfDestroyingDialog::OnApply>(kApply)};
const MessageMap SelfDestroyingDialog::messageMap{&TestDialog::messageMap,
                                                  SelfDestroyingDialog::messageEntries};

TEST_F(DialogTest, TheModalLoopEndsWhenAHandlerDestroysTheDialogsWindow)
{
    // The real loop, with the click coming from inside it.
    SelfDestroyingDialog dialog(200, &m_frame);
    // Posted before DoModal, which does not return until the dialog is done; the task runs once
    // the loop handles events. It refers to `dialog`, which outlives the loop.
    PostTask([&] { ClickAt(dialog, CPoint(10, 40)); });
    EXPECT_EQ(dialog.DoModal(), -1) << "no EndDialog: no result";
    EXPECT_FALSE(dialog.IsWindow());
    // The dialog's window takes nothing else with it: its owner stays on screen.
    EXPECT_TRUE(m_frame.IsWindowVisible());
}

}  // namespace
