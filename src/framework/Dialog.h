#pragma once
// CDialog: a window built from a dialog template (Resources.h), modal or modeless.
//
// The template gives the window's style, its size in dialog units (DialogUnits.h) and its
// controls in tab order. A modal dialog (DoModal) is a top-level window of the template's client
// size, placed at the template's position relative to its owner's client area; a child dialog
// (Create with WS_CHILD in the template) sits at the template's position in its parent's client
// area. OnInitDialog runs after the controls exist and before the window shows.
//
// Keys and commands: Enter sends the command of the default push button (IDOK when there is
// none), Escape and the close box send IDCANCEL, and a push button sends its own ID, each as
// WM_COMMAND through the dialog's message tables. The base table maps IDOK to OnOK and IDCANCEL
// to OnCancel; a dialog may replace either. EndDialog ends a modal dialog with its result and
// hides a modeless one.

#include <functional>
#include <memory>
#include <vector>

#include "framework/Wnd.h"

class CComboBox;
struct DialogTemplate;

class CDialog : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    // A dialog on template `templateId` whose owner (modal) or parent (modeless) is `parent`;
    // the application's main window when null.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Creates the modeless window; false when the template is missing or the parent has no window.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Builds the window, runs OnInitDialog, shows it and runs its modal loop until EndDialog.
    // Returns the result given to EndDialog; -1 when the dialog could not be built.
    virtual int DoModal();
    void EndDialog(int result);

    // Override these.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Sends WM_COMMAND `id` through the dialog's message tables, as a push button does.
    void SendCommand(UINT id);
    // The command that Enter sends: the default push button's ID, or IDOK.
    int GetDefID() const;
    // The result of the last EndDialog; -1 until EndDialog was called.
    int GetModalResult() const { return m_modalResult; }
    UINT GetTemplateId() const { return m_templateId; }

private:
    // Creates the window and its controls from the template; null when it cannot.
    const DialogTemplate* Build(bool modal);
    // OnInitDialog, then the focus to the first tab stop unless OnInitDialog placed it.
    void InitDialog();

    UINT m_templateId;
    CWnd* m_pParentWnd;
    bool m_modal = false;
    bool m_ended = false;
    int m_modalResult = -1;
    // The objects of the template's combo boxes, so that GetDlgItem finds them as CComboBox.
    std::vector<std::unique_ptr<CComboBox>> m_comboBoxes;
};

// Test seam: a handler takes the place of the modal loop. DoModal builds the dialog, runs
// OnInitDialog, shows the window and hands the dialog to the handler, which may inspect and drive
// it (select an entry, call OnOK); the handler's answer is DoModal's result, and the window is
// destroyed afterwards. An empty handler restores the real loop. Returns the handler it replaced.
using ModalDialogHandler = std::function<int(CDialog&)>;
ModalDialogHandler AfxSetModalDialogHandler(ModalDialogHandler handler);
