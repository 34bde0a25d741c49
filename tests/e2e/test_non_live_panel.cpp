// The program end to end with no VISA library to be had (SFP_VISA_LIBRARY names a file that does
// not exist): it comes up as a non-live panel that every menu command works on.

#include <string>

#include "controls/LedButton.h"
#include "controls/TextDisplay.h"
#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/testing/Capture.h"
#include "framework/testing/WindowFrame.h"
#include "resources/Resource.h"
#include "support/PanelFixture.h"

namespace {

constexpr COLORREF kDarkGrey = RGB(64, 64, 64);
constexpr COLORREF kTeal = RGB(0, 128, 128);

class NonLivePanel : public PanelFixture {
protected:
    // Start() runs before each test body, so the start-up message is already in m_boxes by then. A
    // test either counts that one box or calls Clear() first.
    void SetUp() override { Start(); }
};

TEST_F(NonLivePanel, ComesUpAfterMessage1065WithAddrUnknownAndADarkGreyLamp)
{
    // An ASSERT rather than an EXPECT, because the next line indexes the first box and would read
    // past the end of an empty list.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const MessageBoxRecord box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.text, "Could not find VISA.DLL.  Creating non live panel.");
    EXPECT_EQ(box.caption, "KV M4410 SFP");
    // Masking with MB_ICONMASK compares the icon bits alone, so the button flags in the type play
    // no part.
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONEXCLAMATION);
    // The count is compared with the fixture's m_waitCursor instead of a fixed number: whatever
    // wait cursor the start-up put up has to be taken down again by now.
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);

    EXPECT_EQ(MainWnd().GetWindowText(), "KV M4410A");
    EXPECT_EQ(m_app.m_pInstrument->m_live, 0);
    EXPECT_EQ(Dialog().m_pAddress->m_text, "Addr Unknown");
    EXPECT_EQ(Dialog().m_pLamp->m_lampColour, kDarkGrey);
    // RelayStates{} is value-initialised, so it stands for sixteen zeros, that is every relay
    // open.
    EXPECT_EQ(Model(), RelayStates{});

    // What shows: the lamp's disc, the dark-grey panel, the teal title strip between the logos.
    const CapturedImage lamp = CaptureClient(*Dialog().m_pLamp);
    ASSERT_GT(lamp.width, 0);
    EXPECT_EQ(lamp.Pixel(lamp.width / 2, lamp.height / 2), kDarkGrey);
    const CapturedImage panel = CaptureClient(Dialog());
    // The size is asserted before any pixel is read, because the points below are fixed
    // coordinates. In a 266 by 281 client area (1, 140) lies at the left edge about halfway down,
    // and (140, 20) lies near the top.
    ASSERT_EQ(panel.width, 266);
    ASSERT_EQ(panel.height, 281);
    EXPECT_EQ(panel.Pixel(1, 140), kDarkGrey);
    EXPECT_EQ(panel.Pixel(140, 20), kTeal);
}

TEST_F(NonLivePanel, ResetShowsEveryRelayOpen)
{
    // Six relays start closed (0, 3, 5, 10, 12 and 15), so the all-open result below cannot come
    // from a Reset that did nothing.
    SetModel({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
    Command(ID_SYSTEM_RESET);
    EXPECT_EQ(Model(), RelayStates{});
    EXPECT_EQ(Matrix(), RelayStates{});
    // The one box still counted is the start-up message; a second would mean that Reset had
    // reported something.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u) << "Reset shows nothing";
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
}

TEST_F(NonLivePanel, SyncLeavesThePanelButRepaintsIt)
{
    const RelayStates shown{0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    SetModel(shown);
    // Invalidate marks the whole panel and UpdateWindow paints it at once, so the picture on
    // screen is current before the matrix is changed behind its back.
    Dialog().Invalidate();
    Dialog().UpdateWindow();
    // The matrix changes without a paint, so the picture is stale until the panel repaints.
    Dialog().m_pMatrix->SetCrosspoint(1, 3, 3);
    const CapturedImage stale = CaptureClient(*Dialog().m_pMatrix);

    Command(ID_SYSTEM_SYNC);
    // Sync has no card to read here, so the model must come through with the same pattern.
    EXPECT_EQ(Model(), shown);
    const CapturedImage synced = CaptureClient(*Dialog().m_pMatrix);
    EXPECT_NE(synced.pixels, stale.pixels) << "Sync did not repaint the panel";
    // A full repaint forced by hand serves as the yardstick. If Sync had painted just part of the
    // matrix, this second picture would differ from the one captured after it.
    Dialog().Invalidate();
    Dialog().UpdateWindow();
    EXPECT_EQ(CaptureClient(*Dialog().m_pMatrix).pixels, synced.pixels) << "Sync painted the panel whole";
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
}

TEST_F(NonLivePanel, SelfTestPasses)
{
    // Dropping the start-up message makes index 0 below the self test's own box.
    m_boxes.Clear();
    Command(ID_SYSTEM_SELFTEST);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Self Test Passed.");
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "KV M4410 SFP");
    EXPECT_TRUE(m_boxes.Boxes()[0].owned);
    // The event keeps the wait cursor count as it stood when the box came up, which a check after
    // the command could not tell.
    EXPECT_EQ(m_boxes.Events()[0].waitCursorCount, m_waitCursor) << "the box comes after the wait cursor";
}

TEST_F(NonLivePanel, ShowingThePanelTwiceLeavesOneWindowBuiltFromTheModel)
{
    const RelayStates model{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    SetModel(model);
    // The panel is already open from SetUp, so these are its second and third showings. Each must
    // leave a single child window under the main window.
    MainWnd().OnShowMainPanel();
    MainWnd().OnShowMainPanel();
    ProcessEvents();
    EXPECT_EQ(ChildWindowCount(MainWnd()), 1);
    EXPECT_TRUE(Dialog().IsWindowVisible());
    EXPECT_EQ(Matrix(), model);
    EXPECT_EQ(Dialog().m_pAddress->m_text, "Addr Unknown");
    // The application's direct pointer and the entry registered by name have to be the same
    // object, or later lookups would reach a different panel from the one on show.
    EXPECT_EQ(m_app.m_pMainPanel, m_app.m_panels.Find("Main Panel"));
}

TEST_F(NonLivePanel, EnterEscapeAndDoubleClickLeaveThePanelOpen)
{
    const RelayStates model{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SetModel(model);
    // The address is kept so that the check below can tell a dialog that stayed from one that was
    // closed and built anew.
    CPanelDlg* const shown = &Dialog();
    // A plain MFC dialog ends on Enter through IDOK and on Escape through IDCANCEL. The panel must
    // swallow both, and also the IDCANCEL command sent directly below.
    PressKey(*shown, TestKey::Enter);
    PressKey(*shown, TestKey::Escape);
    shown->SendCommand(IDCANCEL);
    // The point (1, 140) is on the bare panel face that the first test finds dark grey, so the
    // double-click goes to the dialog itself.
    DoubleClickAt(*shown, CPoint(1, 140));
    ProcessEvents();
    ASSERT_NE(m_app.m_pMainWnd, nullptr);
    EXPECT_EQ(&Dialog(), shown);
    EXPECT_TRUE(shown->IsWindowVisible());
    EXPECT_EQ(ChildWindowCount(MainWnd()), 1);
    EXPECT_EQ(Model(), model);
    EXPECT_EQ(Matrix(), model);
}

TEST_F(NonLivePanel, HelpAndAboutOpenFromTheMenu)
{
    Command(ID_HELP_CONTENTS);
    const HelpViewerState help = AfxGetHelpViewerState();
    EXPECT_TRUE(help.open);
    EXPECT_NE(help.text.find("What the panel shows"), std::string::npos);

    int shown = 0;
    int result = 0;
    // The handler stands in for the user while the About box is up: it inspects the dialog,
    // presses Enter and hands back the modal result. It captures locals by reference, so it is
    // replaced with an empty one before they go out of scope.
    AfxSetModalDialogHandler([&](CDialog& dialog) {
        ++shown;
        EXPECT_EQ(dialog.GetTemplateId(), 100u);
        EXPECT_EQ(dialog.GetWindowText(), "About kvm4410 Sfp");
        EXPECT_EQ(GetWindowFrameInfo(dialog).closeBox, true);
        CRect client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(client, CRect(0, 0, 348, 150));
        PressKey(dialog, TestKey::Enter);
        result = dialog.GetModalResult();
        return result;
    });
    Command(ID_HELP_ABOUT);
    AfxSetModalDialogHandler({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(result, IDOK) << "Enter is the About box's OK";
}

// The main window on a screen of a chosen size; the screen and the window go with the fixture.
class MainWindowGeometry : public testing::Test {
protected:
    // This body runs before the members are destroyed, so the window goes while m_app still
    // exists. The events are then processed to let the window object finish, and the screen size,
    // which is global, is reset for the next test.
    ~MainWindowGeometry() override
    {
        if (m_pMainWnd != nullptr) {
            m_pMainWnd->DestroyWindow();
            ProcessEvents();
        }
        AfxSetScreenSizeForTesting(0, 0);
    }

    // The screen size must be set before the constructor runs, because the window takes its
    // position from it. The returned window is not the caller's to delete.
    CMainWnd& CreateOnScreen(int cx, int cy)
    {
        AfxSetScreenSizeForTesting(cx, cy);
        m_pMainWnd = new CMainWnd();
        m_app.m_pMainWnd = m_pMainWnd;
        return *m_pMainWnd;
    }

    MessageBoxRecorder m_boxes;
    CSfpApp m_app;
    CMainWnd* m_pMainWnd = nullptr;  // deletes itself once its window is gone
};

// Before the panel exists and once it has refitted the main window.
TEST_F(MainWindowGeometry, CentredOnTheScreenAndFixedInSize)
{
    CMainWnd& mainWnd = CreateOnScreen(1024, 768);
    CRect window;
    mainWnd.GetWindowRect(&window);
    // The window is 402 by 404, so the corner is ((1024 - 402) / 2, (768 - 404) / 2) = (311, 182).
    EXPECT_EQ(window, CRect(311, 182, 311 + 402, 182 + 404));
    const WindowFrameInfo frame = GetWindowFrameInfo(mainWnd);
    EXPECT_FALSE(frame.sizable);
    EXPECT_FALSE(frame.maximizeBox);
    EXPECT_TRUE(frame.minimizeBox);
    EXPECT_TRUE(frame.closeBox);

    // The window already exists at this point; Initialize adds the panel and refits the frame
    // around it, hence the second round of measurements.
    mainWnd.Initialize();
    ProcessEvents();
    ASSERT_NE(m_app.m_pMainPanel, nullptr);
    CPanelDlg& dialog = *m_app.m_pMainPanel->m_pDialog;
    mainWnd.GetWindowRect(&window);
    EXPECT_EQ(window.TopLeft(), CPoint(311, 182)) << "the refit keeps the top left";
    CRect client;
    CRect dialogClient;
    mainWnd.GetClientRect(&client);
    dialog.GetClientRect(&dialogClient);
    EXPECT_EQ(client, dialogClient) << "the client area is exactly the dialog's size";
    EXPECT_EQ(dialogClient, CRect(0, 0, 266, 281));
    CPoint mainOrigin(0, 0);
    CPoint dialogOrigin(0, 0);
    // Both client origins are converted to screen coordinates, since positions in two different
    // windows cannot be compared directly.
    mainWnd.ClientToScreen(&mainOrigin);
    dialog.ClientToScreen(&dialogOrigin);
    EXPECT_EQ(dialogOrigin, mainOrigin) << "the panel sits at (0, 0) of the client area";
    EXPECT_FALSE(GetWindowFrameInfo(mainWnd).sizable);
}

TEST_F(MainWindowGeometry, OnADesktopSmallerThanTheWindowTheCornerTruncatesTowardZero)
{
    CMainWnd& mainWnd = CreateOnScreen(401, 301);
    CRect window;
    mainWnd.GetWindowRect(&window);
    // (401 - 402) / 2 and (301 - 404) / 2.
    EXPECT_EQ(window.TopLeft(), CPoint(0, -51));
}

}  // namespace
