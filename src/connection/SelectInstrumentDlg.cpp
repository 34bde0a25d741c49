/*
 * Fills a combo box with the connection's candidates and copies the chosen text into m_selection,
 * where the caller reads it after the dialog has closed.
 */
#include "connection/SelectInstrumentDlg.h"

#include <memory>

#include "framework/ComboBox.h"
#include "resources/Resource.h"

CSelectInstrumentDlg::CSelectInstrumentDlg(CWnd* parent, const std::unique_ptr<char[]>* entries, int count)
    : CDialog(IDD_SELECT_INSTRUMENT, parent), m_ppEntries(entries), m_entryCount(count)
{
}

CComboBox* CSelectInstrumentDlg::CandidateList() const
{
    CWnd* pItem = GetDlgItem(IDC_INSTRUMENT_LIST);
    // The class check makes the downcast valid; a missing or different control gives null, and
    // both callers then skip the list.
    return pItem != nullptr && pItem->IsKindOf(&CComboBox::runtimeClass) ? static_cast<CComboBox*>(pItem)
                                                                         : nullptr;
}

BOOL CSelectInstrumentDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CComboBox* pList = CandidateList()) {
        for (int i = 0; i < m_entryCount; ++i) {
            pList->AddString(m_ppEntries[i].get());
        }
        pList->SetCurSel(0);
    }
    // The focus goes to the first control in the tab order: the list.
    return TRUE;
}

void CSelectInstrumentDlg::OnOK()
{
    // The text is read before the base OnOK ends the dialog.
    if (const CComboBox* pList = CandidateList()) {
        pList->GetLBText(pList->GetCurSel(), m_selection);
    }
    CDialog::OnOK();
}
