/*
 * Builds the panel window from a dialog template and fills it from the CPan1Obj behind it. The
 * constructor creates the window, which runs OnInitDialog: that sizes the main window, attaches
 * control objects to the template's placeholders and finally loads the matrix. Later relay changes
 * arrive through UpdateMatrix. When the window is gone, PostNcDestroy frees the control objects
 * and then the dialog, so the dialog must have been made with new.
 */
#include "panel/PanelDlg.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/SfpApp.h"
#include "controls/BitmapStatic.h"
#include "controls/LedButton.h"
#include "controls/PanelColour.h"
#include "controls/SwitchMatrix.h"
#include "controls/TextDisplay.h"
#include "core/Exceptions.h"
#include "framework/Brush.h"
#include "framework/PaintDC.h"
#include "instrument/ReportInstrumentError.h"
#include "resources/Resource.h"

namespace {

constexpr COLORREF kLampBackColour = RGB(192, 192, 192);

// Room for 255 characters and the terminating zero.
constexpr int kAddressTextSize = 256;

// A display in the panel's way: shadow then highlight, so it looks sunken, and the stock font.
std::unique_ptr<CTextDisplay> MakeDisplay(COLORREF fill)
{
    return std::make_unique<CTextDisplay>(fill, GetPanelColour(kPanelBlack), GetPanelColour(kPanelShadow),
                                          GetPanelColour(kPanelHighlight), nullptr);
}

// Highlight on the left and top, shadow on the right and bottom.
void MakeRaised(CTextDisplay& display)
{
    // Works by exchanging the two edge colours that MakeDisplay passed in, so a second call on the
    // same display would make it sunken again.
    std::swap(display.m_edgeColour1, display.m_edgeColour2);
}

}  // namespace

const CRuntimeClass CPanelDlg::runtimeClass{"CPanelDlg", &CDialog::runtimeClass};

const CRuntimeClass* CPanelDlg::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMapEntry CPanelDlg::messageEntries[] = {
    msgmap::Paint<&CPanelDlg::OnPaint>(),
    msgmap::LButtonDblClk<&CPanelDlg::OnLButtonDblClk>(),
};

const MessageMap CPanelDlg::messageMap{&CDialog::messageMap, CPanelDlg::messageEntries};

const MessageMap* CPanelDlg::GetMessageMap() const
{
    return &messageMap;
}

CPanelDlg::CPanelDlg(CWnd* parent, CPan1Obj* panel) : CDialog(IDD_PANEL, parent), m_pPanel(panel)
{
    // OnInitDialog runs before Create returns, and LoadMatrix reads m_pPanel there. The pointer
    // therefore has to be set in the initialiser list, not after this call.
    Create(IDD_PANEL, parent);
}

CPanelDlg::~CPanelDlg() = default;

BOOL CPanelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FitMainWindow();
    m_panelColour = GetPanelColour(kPanelTeal);

    m_pLamp = std::make_unique<CLedButton>(SfpApp().m_lampColour, kLampBackColour);
    m_pLamp->SubclassDlgItem(IDC_LAMP, this);

    m_pHeader = MakeDisplay(m_panelColour);
    MakeRaised(*m_pHeader);
    m_pHeader->SubclassDlgItem(IDC_HEADER, this);

    m_pAddressBar = MakeDisplay(GetPanelColour(kPanelLightGrey));
    m_pAddressBar->SubclassDlgItem(IDC_ADDRESS_BAR, this);

    m_pMakerLogo = std::make_unique<CBitmapStatic>(IDB_MAKER_LOGO);
    m_pMakerLogo->SubclassDlgItem(IDC_MAKER_LOGO, this);
    m_pPlugPlayLogo = std::make_unique<CBitmapStatic>(IDB_PLUGPLAY_LOGO);
    m_pPlugPlayLogo->SubclassDlgItem(IDC_PLUGPLAY_LOGO, this);

    // A failed address query must not stop the set-up. By the time it can throw, ShowAddress has
    // already attached the address display, so only its text is missing, and the body and matrix
    // below are still built.
    try {
        ShowAddress();
    } catch (const CUserException&) {
        ReportInstrumentError(SfpApp().m_pInstrument->GetLastStatus());
    }

    m_pBody = MakeDisplay(GetPanelColour(kPanelLightGrey));
    MakeRaised(*m_pBody);
    m_pBody->SubclassDlgItem(IDC_BODY, this);

    m_pMatrix = std::make_unique<CSwitchMatrix>();
    m_pMatrix->SubclassDlgItem(IDC_MATRIX, this);
    // Needs m_pMatrix, so it comes last. The panel object may already hold relay states from an
    // earlier window, and this is where a reopened panel gets them back.
    LoadMatrix();
    return TRUE;
}

// The main window's client area becomes exactly as large as the dialog; its corner stays.
void CPanelDlg::FitMainWindow()
{
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd == nullptr) {
        return;
    }
    CRect window;
    CRect client;
    CRect dialog;
    pMainWnd->GetWindowRect(&window);
    pMainWnd->GetClientRect(&client);
    GetClientRect(&dialog);
    // The difference between window and client size is the room taken by frame, caption and menu.
    // With a window of 400 by 300, a client area of 392 by 254 and a dialog of 310 by 280, the new
    // size is 8 + 310 = 318 by 46 + 280 = 326. The flags make the null window and the two zeros
    // count for nothing.
    pMainWnd->SetWindowPos(nullptr, 0, 0, window.Width() - client.Width() + dialog.Width(),
                           window.Height() - client.Height() + dialog.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

// The address without its "::INSTR" ending: VXI0::112::INSTR shows as VXI0::112.
void CPanelDlg::ShowAddress()
{
    m_pAddress = MakeDisplay(GetPanelColour(kPanelWhite));
    m_pAddress->SubclassDlgItem(IDC_ADDRESS, this);
    const std::string address = SfpApp().m_pInstrument->GetAddressString();
    const std::string::size_type end = address.find("::INST");
    // In VXI0::112::INSTR the ending is found at position 9, so the first 9 characters remain. A
    // match before position 5 is not cut: VXI0::INSTR, with its match at 4, is shown whole.
    const std::string shown = end != std::string::npos && end >= 5 ? address.substr(0, end) : address;
    char text[kAddressTextSize];
    // An address longer than 255 characters is cut here, and the text is terminated either way.
    std::snprintf(text, sizeof text, "%s", shown.c_str());
    m_pAddress->SetText(text);
}

void CPanelDlg::UpdateMatrix(const int states[kCrosspointCount])
{
    // The states run row by row: index 6 is row 6 / 4 = 1, column 6 % 4 = 2. This matches the
    // order in which CPan1Obj::SetRelayStates reads the same array.
    for (int index = 0; index < kCrosspointCount; ++index) {
        if (states[index] >= 0) {
            m_pMatrix->SetCrosspoint(states[index], index / kMatrixSize, index % kMatrixSize);
        }
    }
}

void CPanelDlg::LoadMatrix()
{
    for (int row = 0; row < kMatrixSize; ++row) {
        for (int column = 0; column < kMatrixSize; ++column) {
            m_pMatrix->SetCrosspoint(m_pPanel->m_relay[row][column], row, column);
        }
    }
    m_pMatrix->SetLabels(m_pPanel->m_label);
}

void CPanelDlg::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush brush(GetPanelColour(kPanelDarkGrey));
    dc.FillRect(&client, &brush);
}

// The panel stays open whatever the keyboard says.
void CPanelDlg::OnOK() {}

void CPanelDlg::OnCancel() {}

void CPanelDlg::OnLButtonDblClk(UINT, CPoint) {}

// The control objects go first, then the dialog object itself: nobody else deletes it.
void CPanelDlg::PostNcDestroy()
{
    m_pHeader.reset();
    m_pLamp.reset();
    m_pAddressBar.reset();
    m_pMakerLogo.reset();
    m_pPlugPlayLogo.reset();
    m_pAddress.reset();
    m_pBody.reset();
    m_pMatrix.reset();
    // No member may be touched after this. CPan1Obj::Open released its unique_ptr once the window
    // existed, so this is the one delete. The panel's m_pDialog is not reset from here;
    // CPanel::Close does that itself after DestroyWindow.
    delete this;
}
