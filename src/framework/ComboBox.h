#pragma once
// CComboBox: a drop-down-list combo box of a dialog template. The dialog attaches one to each
// combo box that its template creates, so GetDlgItem finds it as a CComboBox.

#include <string>

#include "framework/Wnd.h"

// The answer of an operation on a missing entry or a combo box without a window.
constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CComboBox() = default;

    // Appends `text` (the list is unsorted); returns its index.
    int AddString(const char* text);
    void ResetContent();
    int GetCount() const;
    // The selected entry's index, or CB_ERR when none is selected.
    int GetCurSel() const;
    // Selects entry `index` and returns it; -1 clears the selection and, like any index outside
    // the list, returns CB_ERR.
    int SetCurSel(int index);
    // The text of entry `index` into `text`; returns its length, or CB_ERR (text emptied).
    int GetLBText(int index, std::string& text) const;
};
