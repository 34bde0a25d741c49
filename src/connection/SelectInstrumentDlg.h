#pragma once
// The Select Instrument dialog on template 107: the user picks the card to open from the
// resources that the connection found. It shows them in the connection's order with the first
// one selected; OK keeps the chosen text, Cancel leaves it empty.

#include <memory>
#include <string>

#include "framework/Dialog.h"

class CComboBox;

class CSelectInstrumentDlg : public CDialog {
public:
    // `entries`: `count` resource strings, borrowed from the connection for the dialog's life.
    CSelectInstrumentDlg(CWnd* parent, const std::unique_ptr<char[]>* entries, int count);

    BOOL OnInitDialog() override;
    void OnOK() override;

    const std::unique_ptr<char[]>* m_ppEntries;  // not owned
    int m_entryCount;
    std::string m_selection;  // empty until OK is pressed

private:
    // The candidate list of the template; null only without a window.
    CComboBox* CandidateList() const;
};
