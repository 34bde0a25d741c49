#pragma once
// A named object that can be shown as a window.

#include <string>

#include "panel/SFPObject.h"

class CPanelDlg;

class CPanel : public CSFPObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    explicit CPanel(const std::string& name);
    ~CPanel() override;

    // Shows the panel's window. A plain panel has none.
    virtual void Open();
    // Destroys the panel's window, if it has one.
    virtual void Close();

    // The panel's window while it is shown, else null. Not owned: the window deletes itself once
    // it is destroyed. Set by Open, cleared by Close only.
    CPanelDlg* m_pDialog = nullptr;
};
