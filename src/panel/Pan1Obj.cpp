/*
 * Keeps the picture of the relays and labels, and tracks whether that picture still matches the
 * card. The constructor loads the labels and starts with every relay open, marked unconfirmed when
 * the instrument is live. Card answers enter through ReadRelays, which passes them to
 * SetRelayStates for m_relay and, if shown, the window. NoteFailure sets the mark, ConfirmRelays
 * tries to clear it by reading again, and ShowConfidence carries it to the main window's title.
 */
#include "panel/Pan1Obj.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "app/SfpApp.h"
#include "core/Exceptions.h"
#include "core/FailureOutcome.h"
#include "framework/Resources.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "instrument/Instrument.h"
#include "panel/PanelDlg.h"
#include "resources/Resource.h"

const CRuntimeClass CPan1Obj::runtimeClass{"CPan1Obj", &CPanel::runtimeClass};

const CRuntimeClass* CPan1Obj::GetRuntimeClass() const
{
    return &runtimeClass;
}

CPan1Obj::CPan1Obj() : CPanel(AfxLoadString(IDS_MAIN_PANEL))
{
    SetDefaultLabels(m_label);
    // Only a live instrument hands on the command line's name, and so its typed spelling.
    CSfpApp& app = SfpApp();
    CInstrument& instrument = *app.m_pInstrument;
    LoadLabelsFile(instrument, m_label, instrument.m_live != 0 ? app.m_labelsFileNameAsTyped : std::string());
    std::memset(m_relay, 0, sizeof m_relay);
    m_unconfirmed = instrument.m_live != 0;
}

// Releases the name only: the window, if any, has gone with the main window.
CPan1Obj::~CPan1Obj() = default;

void CPan1Obj::Open()
{
    // The dialog initialises itself inside this constructor call, while m_pDialog is still unset,
    // so it fetches relays and labels from this object directly.
    auto dialog = std::make_unique<CPanelDlg>(AfxGetMainWnd(), this);
    // Once its window exists the dialog deletes itself after it; one that got no window is ours.
    m_pDialog = dialog->IsWindow() ? dialog.release() : nullptr;
    SfpApp().m_pMainPanel = this;
}

void CPan1Obj::SetRelayStates(const int states[kCrosspointCount])
{
    for (int row = 0; row < kMatrixSize; ++row) {
        for (int column = 0; column < kMatrixSize; ++column) {
            if (const int state = states[kMatrixSize * row + column]; state >= 0) {
                m_relay[row][column] = state;
            }
        }
    }
    if (m_pDialog != nullptr) {
        m_pDialog->UpdateMatrix(states);
    }
}

void CPan1Obj::ReadRelays(CInstrument& instrument)
{
    int states[kCrosspointCount];
    // Minus one means "not answered": after a short answer SetRelayStates leaves the remaining
    // relays as they were.
    std::fill(std::begin(states), std::end(states), -1);
    char text[kInstrumentTextSize] = {};
    instrument.RouteClosedListQuery(text);
    // Whatever the driver wrote, the text ends inside the buffer.
    text[kInstrumentTextSize - 1] = '\0';
    const int length = static_cast<int>(std::strlen(text));
    if (length > 0) {
        // The flags sit at even positions. For "1,0,1" the length is 5, so index runs from 0 to (5
        // - 1) / 2 = 2 and reads characters 0, 2 and 4.
        for (int index = 0; index <= (length - 1) / 2 && index < kCrosspointCount; ++index) {
            states[index] = text[2 * index] == '1' ? 1 : 0;
        }
        SetRelayStates(states);
        m_unconfirmed = false;
    }
    ShowConfidence();
}

void CPan1Obj::NoteFailure(ViStatus status)
{
    if (!LeftCardUnchanged(status)) {
        m_unconfirmed = true;
    }
    ShowConfidence();
}

bool CPan1Obj::ConfirmRelays(CInstrument& instrument)
{
    if (!m_unconfirmed) {
        return false;
    }
    try {
        ReadRelays(instrument);
    } catch (const CUserException&) {
        // The query threw before ReadRelays could clear m_unconfirmed, so the mark is still set.
        return false;
    }
    return true;
}

void CPan1Obj::ShowConfidence() const
{
    CWnd* pMainWnd = AfxGetMainWnd();
    if (pMainWnd == nullptr) {
        return;
    }
    // The title is built afresh from the resource string each time, so the suffix cannot pile up.
    std::string title = AfxLoadString(IDS_MAIN_TITLE);
    if (m_unconfirmed) {
        title += kUnconfirmedTitleSuffix;
    }
    pMainWnd->SetWindowText(title);
}
