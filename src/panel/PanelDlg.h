#pragma once
// The window of the switch-matrix panel: a modeless child dialog on template 103, without
// caption or border, that fills the main window's client area. It dresses the template's
// placeholder controls with the panel's own control objects, fits the main window to itself and
// hands the panel object's relay states and labels to the matrix. It never closes itself: Enter,
// Escape and Cancel do nothing. Once its window is gone it deletes its control objects and itself.

#include <memory>

#include "framework/Dialog.h"
#include "framework/Types.h"
#include "panel/Pan1Obj.h"

class CBitmapStatic;
class CLedButton;
class CSwitchMatrix;
class CTextDisplay;

class CPanelDlg : public CDialog {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    // Creates and shows the window as a child of `parent` (the main window) at once; the
    // initialisation below has run when the constructor returns. IsWindow() tells whether it worked.
    CPanelDlg(CWnd* parent, CPan1Obj* panel);
    ~CPanelDlg() override;

    // Every state 0 or greater goes to its crosspoint of the matrix; no redraw.
    void UpdateMatrix(const int states[kCrosspointCount]);
    // The panel's sixteen relay states and eight labels into the matrix; no redraw.
    void LoadMatrix();

    CPan1Obj* m_pPanel;                              // not owned
    std::unique_ptr<CTextDisplay> m_pHeader;         // control 1000, the title strip
    std::unique_ptr<CLedButton> m_pLamp;             // control 1004, the "Active" lamp
    std::unique_ptr<CTextDisplay> m_pAddressBar;     // control 1006, behind the address and lamp
    COLORREF m_panelColour = 0;                      // the title strip's fill
    std::unique_ptr<CBitmapStatic> m_pMakerLogo;     // control 1002, bitmap 104
    std::unique_ptr<CBitmapStatic> m_pPlugPlayLogo;  // control 1001, bitmap 105
    std::unique_ptr<CTextDisplay> m_pAddress;        // control 1011, the instrument's address
    std::unique_ptr<CTextDisplay> m_pBody;           // control 1012, the frame of the panel body
    std::unique_ptr<CSwitchMatrix> m_pMatrix;        // control 1045

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;

    void OnPaint();
    void OnLButtonDblClk(UINT flags, CPoint point);

private:
    void FitMainWindow();
    void ShowAddress();
};
