#include "app/MainWnd.h"

#include <functional>
#include <memory>

#include "app/AboutBox.h"
#include "app/SfpApp.h"
#include "core/Exceptions.h"
#include "framework/Help.h"
#include "framework/MessageBox.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/System.h"
#include "framework/WaitCursor.h"
#include "instrument/Instrument.h"
#include "instrument/ReportInstrumentError.h"
#include "panel/Pan1Obj.h"
#include "panel/PanelDlg.h"
#include "resources/Resource.h"

namespace {

constexpr int kWindowWidth = 402;
constexpr int kWindowHeight = 404;

constexpr const char* kHelpFileName = "kvm4410.hlp";

}  // namespace

const CRuntimeClass CMainWnd::runtimeClass{"CMainWnd", &CFrameWnd::runtimeClass};

const CRuntimeClass* CMainWnd::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMapEntry CMainWnd::messageEntries[] = {
    msgmap::Command<&CMainWnd::OnSelfTest>(ID_SYSTEM_SELFTEST),
    msgmap::Command<&CMainWnd::OnSync>(ID_SYSTEM_SYNC),
    msgmap::Command<&CMainWnd::OnExit>(ID_SYSTEM_EXIT),
    msgmap::Command<&CMainWnd::OnReset>(ID_SYSTEM_RESET),
    msgmap::Command<&CMainWnd::OnHelpContents>(ID_HELP_CONTENTS),
    msgmap::Command<&CMainWnd::OnAbout>(ID_HELP_ABOUT),
    msgmap::Command<&CMainWnd::OnShowMainPanel>(ID_SHOW_MAIN_PANEL),
};

const MessageMap CMainWnd::messageMap{&CFrameWnd::messageMap, CMainWnd::messageEntries};

const MessageMap* CMainWnd::GetMessageMap() const
{
    return &messageMap;
}

CMainWnd::CMainWnd()
{
    // Centred on the desktop; the quotients truncate toward zero, and go negative on a desktop
    // smaller than the window.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    Create(AfxLoadString(IDS_MAIN_TITLE).c_str(),
           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE,
           CRect(left, top, left + kWindowWidth, top + kWindowHeight), nullptr, IDR_MAINMENU);
}

CMainWnd::~CMainWnd() = default;

void CMainWnd::Initialize()
{
    CSfpApp& app = SfpApp();
    app.ConnectInstrument();
    auto panel = std::make_unique<CPan1Obj>();
    app.m_panels.AddTail(panel.get());
    // The list owns the panel object from here on.
    static_cast<void>(panel.release());
    // A panel that cannot be found has ended the program after its fatal message, and this window
    // with it: nothing more may touch it.
    if (FindMainPanel() == nullptr) {
        return;
    }
    OnSync();
    OnShowMainPanel();
}

CPan1Obj* CMainWnd::FindMainPanel()
{
    return CSFPObject::ConvertToPan1Obj(SfpApp().m_panels.Find(AfxLoadString(IDS_MAIN_PANEL)));
}

void CMainWnd::RepaintPanel()
{
    CPanel* pPanel = SfpApp().m_pMainPanel;
    if (pPanel != nullptr && pPanel->m_pDialog != nullptr) {
        pPanel->m_pDialog->Invalidate(TRUE);
        pPanel->m_pDialog->UpdateWindow();
    }
}

// The failure protocol shared by the commands: the wait cursor around the instrument call; a
// failure is explained by the error report and abandons the rest of the command. A failure that
// leaves the card unknown marks the picture; a call that the card takes reads a marked picture
// back. The panel window is repainted after a call that worked when `repaint` asks for it or the
// relays were read back.
bool CMainWnd::CallInstrument(CPan1Obj& panel, bool repaint, const std::function<void(CInstrument&)>& call)
{
    CInstrument& instrument = *SfpApp().m_pInstrument;
    const CWaitCursor wait;
    try {
        call(instrument);
    } catch (const CUserException&) {
        const ViStatus status = instrument.GetLastStatus();
        panel.NoteFailure(status);
        ReportInstrumentError(status);
        return false;
    }
    if (panel.ConfirmRelays(instrument) || repaint) {
        RepaintPanel();
    }
    return true;
}

void CMainWnd::OnReset()
{
    CPan1Obj* pPanel = FindMainPanel();
    if (pPanel == nullptr) {
        return;
    }
    const int states[kCrosspointCount] = {};
    CallInstrument(*pPanel, true, [&](CInstrument& instrument) {
        instrument.Reset();
        pPanel->SetRelayStates(states);
    });
}

void CMainWnd::OnSync()
{
    CPan1Obj* pPanel = FindMainPanel();
    if (pPanel == nullptr) {
        return;
    }
    CallInstrument(*pPanel, true, [&](CInstrument& instrument) { pPanel->ReadRelays(instrument); });
}

void CMainWnd::OnSelfTest()
{
    CPan1Obj* pPanel = FindMainPanel();
    if (pPanel == nullptr) {
        return;
    }
    char text[kInstrumentTextSize] = {};
    if (!CallInstrument(*pPanel, false, [&](CInstrument& instrument) { instrument.SelfTest(text); })) {
        return;
    }
    text[kInstrumentTextSize - 1] = '\0';
    AfxMessageBox(text);
}

void CMainWnd::OnShowMainPanel()
{
    CPan1Obj* pPanel = FindMainPanel();
    if (pPanel == nullptr) {
        return;
    }
    CSfpApp& app = SfpApp();
    if (app.m_pMainPanel != nullptr) {
        app.m_pMainPanel->Close();
    }
    pPanel->Open();
}

void CMainWnd::OnExit()
{
    DestroyWindow();
}

void CMainWnd::OnHelpContents()
{
    WinHelp(this, kHelpFileName, HELP_CONTENTS, 0);
}

void CMainWnd::OnAbout()
{
    CAboutBox about(this);
    about.DoModal();
}

// The window and its children, the panel window among them, are gone: the panel objects and the
// instrument go, then this object.
void CMainWnd::PostNcDestroy()
{
    SfpApp().ReleaseAll();
    delete this;
}
