#include "panel/Pan1Obj.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/SfpApp.h"
#include "framework/Resources.h"
#include "framework/WinApp.h"
#include "panel/PanelDlg.h"
#include "resources/Resource.h"

const CRuntimeClass CPan1Obj::runtimeClass{"CPan1Obj", &CPanel::runtimeClass};

const CRuntimeClass* CPan1Obj::GetRuntimeClass() const
{
    return &runtimeClass;
}

CPan1Obj::CPan1Obj() : CPanel(AfxLoadString(IDS_MAIN_PANEL))
{
    std::memset(m_label, 0, sizeof m_label);
    for (int entry = 0; entry < kLabelCount; ++entry) {
        if (entry < kMatrixSize) {
            std::snprintf(m_label[entry], kLabelSize, "Col %d", entry);
        } else {
            std::snprintf(m_label[entry], kLabelSize, "Row %d", entry - kMatrixSize);
        }
    }
    // Only a live instrument hands on the command line's name, and so its typed spelling.
    CSfpApp& app = SfpApp();
    CInstrument& instrument = *app.m_pInstrument;
    LoadLabelsFile(instrument, m_label, instrument.m_live != 0 ? app.m_labelsFileNameAsTyped : std::string());
    std::memset(m_relay, 0, sizeof m_relay);
}

// Releases the name only: the window, if any, has gone with the main window.
CPan1Obj::~CPan1Obj() = default;

void CPan1Obj::Open()
{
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
