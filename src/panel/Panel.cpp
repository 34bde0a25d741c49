#include "panel/Panel.h"

#include "panel/PanelDlg.h"

const CRuntimeClass CPanel::runtimeClass{"CPanel", &CSFPObject::runtimeClass};

const CRuntimeClass* CPanel::GetRuntimeClass() const
{
    return &runtimeClass;
}

CPanel::CPanel(const std::string& name) : CSFPObject(name) {}

// The window is left alone: when the main window goes, the panel window has already gone with it.
CPanel::~CPanel() = default;

void CPanel::Open() {}

void CPanel::Close()
{
    if (m_pDialog != nullptr) {
        m_pDialog->DestroyWindow();
        m_pDialog = nullptr;
    }
}
