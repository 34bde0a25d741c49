/*
 * Turns a dialog template into a Qt window with controls and runs it, either inside DoModal or as
 * a window that stays after Create. Build makes the widgets and attaches them to the CDialog,
 * InitDialog then lets the dialog fill them, and only after that is the window shown. Enter,
 * Escape, the close box and button clicks all become SendCommand, which the message map routes to
 * OnOK or OnCancel and so to EndDialog. EndDialog and DoModal share m_modal, m_ended and
 * m_modalResult, which Build resets for each new window.
 */
#include "framework/Dialog.h"

#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/Log.h"
#include "framework/BridgedWidget.h"
#include "framework/ComboBox.h"
#include "framework/ControlWidgets.h"
#include "framework/DialogFont.h"
#include "framework/DialogUnits.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/WndBridge.h"

namespace {

// Holds the one handler that DoModal reads and AfxSetModalDialogHandler replaces. Being a local
// static, it is constructed empty on first use, whatever the order of static initialisation.
ModalDialogHandler& ModalHandler()
{
    static ModalDialogHandler handler;
    return handler;
}

// Enter and Escape as the dialog manager has them, for a key that no control took.
bool HandleDialogKey(QWidget& widget, QKeyEvent& event)
{
    // A widget with no CDialog attached gives false, so the caller falls back to Qt's own key
    // handling.
    CWnd* pWnd = WndBridge::FromWidget(&widget);
    if (pWnd == nullptr || !pWnd->IsKindOf(&CDialog::runtimeClass)) {
        return false;
    }
    auto& dialog = static_cast<CDialog&>(*pWnd);
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event.accept();
            dialog.SendCommand(static_cast<UINT>(dialog.GetDefID()));
            return true;
        case Qt::Key_Escape:
            event.accept();
            dialog.SendCommand(IDCANCEL);
            return true;
        default:
            return false;
    }
}

class ModalSurface : public QDialog {
public:
    using QDialog::QDialog;

    // A rejection from outside (a termination signal's, above all) is the Cancel command, as
    // Escape is: the dialog's own handler ends it, with IDCANCEL for DoModal.
    void reject() override
    {
        // The kind is checked before the cast. Without an attached CDialog the plain Qt rejection
        // below still closes the window. With one, an OnCancel that does not call EndDialog keeps
        // the dialog open.
        if (CWnd* pWnd = WndBridge::FromWidget(this);
            pWnd != nullptr && pWnd->IsKindOf(&CDialog::runtimeClass)) {
            static_cast<CDialog*>(pWnd)->SendCommand(IDCANCEL);
            return;
        }
        QDialog::reject();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The dialog's handling comes first because QDialog has its own for the same keys: it
        // would click a Qt default button on Enter, whatever the template names.
        if (!HandleDialogKey(*this, *event)) {
            QDialog::keyPressEvent(event);
        }
    }
};

class ChildSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!HandleDialogKey(*this, *event)) {
            QWidget::keyPressEvent(event);
        }
    }
};

class ModalWindow final : public BridgedWidget<ModalSurface> {
public:
    ModalWindow(QWidget* owner, bool closeBox) : BridgedWidget(owner), m_closeBox(closeBox) {}

protected:
    // The close box is the Cancel command; a dialog without a system menu has none to press.
    void DefaultClose(QCloseEvent* event) override
    {
        // Ignored in either case, so that Qt does not close the window by itself; it goes only if
        // the Cancel command leads to EndDialog. The cast needs no kind check because Build
        // attaches a CDialog to each ModalWindow.
        event->ignore();
        if (m_closeBox) {
            if (CWnd* pWnd = WndBridge::FromWidget(this)) {
                static_cast<CDialog*>(pWnd)->SendCommand(IDCANCEL);
            }
        }
    }

private:
    bool m_closeBox;
};

using ChildWindow = BridgedWidget<ChildSurface>;

// A control's edges map one by one, so that neighbours stay neighbours.
QRect PixelRect(int x, int y, int cx, int cy)
{
    // If a unit were 1.5 pixels, rounded down, an item with x 1 and cx 1 would have edges 1 and 3,
    // meeting a neighbour that starts at unit 2. Its width mapped alone would be 1 and leave a
    // gap.
    const CRect rect = MapDialogRect(CRect(x, y, x + cx, y + cy));
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// A dialog's size maps on its own: it is its client area wherever the dialog stands.
QRect DialogPixelRect(const DialogTemplate& dialogTemplate)
{
    const CRect size = MapDialogRect(CRect(0, 0, dialogTemplate.cx, dialogTemplate.cy));
    return QRect(DialogUnitsToPixelsX(dialogTemplate.x), DialogUnitsToPixelsY(dialogTemplate.y), size.Width(),
                 size.Height());
}

Qt::WindowFlags ModalFlags(UINT style)
{
    // CustomizeWindowHint turns off Qt's default decorations, so the window gets just the ones
    // added below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared: a style with
    // only a border must not get a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

}  // namespace

const CRuntimeClass CDialog::runtimeClass{"CDialog", &CWnd::runtimeClass};

const CRuntimeClass* CDialog::GetRuntimeClass() const
{
    return &runtimeClass;
}

// OnOK and OnCancel are virtual, so an override in a derived dialog is reached through these
// entries without a map of its own.
const MessageMapEntry CDialog::messageEntries[] = {
    msgmap::Command<&CDialog::OnOK>(IDOK),
    msgmap::Command<&CDialog::OnCancel>(IDCANCEL),
};

const MessageMap CDialog::messageMap{&CWnd::messageMap, CDialog::messageEntries};

const MessageMap* CDialog::GetMessageMap() const
{
    return &messageMap;
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    // A dialog with a window keeps the template and parent that made it.
    if (IsWindow()) {
        return FALSE;
    }
    m_templateId = templateId;
    m_pParentWnd = parent;
    const DialogTemplate* pTemplate = Build(false);
    if (pTemplate == nullptr) {
        return FALSE;
    }
    InitDialog();
    if ((pTemplate->style & WS_VISIBLE) != 0 && IsWindow()) {
        GetWidget()->show();
    }
    return TRUE;
}

int CDialog::DoModal()
{
    // An already open dialog is refused before the guard exists, so a nested DoModal returns -1
    // and leaves the first window alone.
    if (IsWindow() || Build(true) == nullptr) {
        return -1;
    }
    // However the dialog ends, also by an exception, its window goes before DoModal returns.
    struct WindowGuard {
        CDialog& dialog;
        ~WindowGuard() { dialog.DestroyWindow(); }
    } guard{*this};

    InitDialog();
    // A dialog that ended during its initialisation is never shown.
    if (m_ended || !IsWindow()) {
        return m_modalResult;
    }
    auto* pSurface = static_cast<QDialog*>(GetWidget());
    pSurface->setWindowModality(Qt::ApplicationModal);
    // The user works the dialog with the arrow, whatever operation waits behind it.
    const CModalPointer pointer;
    if (ModalHandler()) {
        pSurface->show();
        // A copy, so that the handler may install another one while it runs without destroying
        // itself.
        const ModalDialogHandler handler = ModalHandler();
        return handler(*this);
    }
    WndBridge::ExecModal(*pSurface);
    return m_modalResult;
}

void CDialog::EndDialog(int result)
{
    // Stored before the window check and before done, since DoModal returns this member and not
    // the value of the Qt loop.
    m_modalResult = result;
    m_ended = true;
    if (!IsWindow()) {
        return;
    }
    if (m_modal) {
        // This only ends the loop and hides the window; DoModal's guard destroys it.
        static_cast<QDialog*>(GetWidget())->done(result);
    } else {
        // The window still exists afterwards, so Create refuses this object until DestroyWindow is
        // called.
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog()
{
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::SendCommand(UINT id)
{
    WndBridge::SendCommand(*this, id);
}

int CDialog::GetDefID() const
{
    if (const DialogTemplate* pTemplate = AfxFindDialog(m_templateId)) {
        for (const DialogItemTemplate& item : pTemplate->items) {
            // The low four bits are a button type, not flags, so they are compared as a number:
            // 0x00010001 gives 1, a default push button with a tab stop, while type 3 shares bit 0
            // but does not match. The first match in template order wins.
            if (item.controlClass == ControlClass::Button && (item.style & 0x0F) == BS_DEFPUSHBUTTON) {
                return item.id;
            }
        }
    }
    return IDOK;
}

const DialogTemplate* CDialog::Build(bool modal)
{
    const DialogTemplate* pTemplate = AfxFindDialog(m_templateId);
    if (pTemplate == nullptr) {
        AfxLog(LogArea::Framework, "dialog template " + std::to_string(m_templateId) + " not found");
        return nullptr;
    }
    CWnd* pOwner = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
    QWidget* pOwnerArea = pOwner != nullptr ? WndBridge::ClientOf(pOwner) : nullptr;
    // A modeless template without WS_CHILD gets the top-level window too, so EndDialog goes by
    // m_modal and not by the widget's class.
    const bool child = !modal && (pTemplate->style & WS_CHILD) != 0;
    if (child && pOwnerArea == nullptr) {
        AfxLog(LogArea::Framework, "dialog " + std::to_string(m_templateId) + " has no parent window");
        return nullptr;
    }

    const QRect placement = DialogPixelRect(*pTemplate);
    QWidget* pWidget = nullptr;
    if (child) {
        pWidget = new ChildWindow(pOwnerArea);
        pWidget->setGeometry(placement);
    } else {
        auto* pWindow = new ModalWindow(pOwnerArea != nullptr ? pOwnerArea->window() : nullptr,
                                        (pTemplate->style & WS_SYSMENU) != 0);
        pWindow->setWindowFlags(ModalFlags(pTemplate->style));
        pWindow->setWindowTitle(QString::fromLatin1(pTemplate->caption != nullptr ? pTemplate->caption : ""));
        pWindow->setSizeGripEnabled(false);
        // The template's size is the client area; its position, that of the window, is relative to
        // the owner's client area.
        const QPoint origin = pOwnerArea != nullptr ? pOwnerArea->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        pWindow->setFixedSize(placement.size());
        pWindow->setGeometry(QRect(origin + placement.topLeft(), placement.size()));
        pWidget = pWindow;
    }
    pWidget->setFont(DialogFont(pTemplate->fontName, pTemplate->pointSize));
    // Explicit roles: a child would take its parent's, a frame's client area has another one.
    pWidget->setBackgroundRole(QPalette::Window);
    pWidget->setForegroundRole(QPalette::WindowText);
    WndBridge::ApplyDialogColours(*pWidget);
    // Cleared for each window, so that a dialog run a second time does not end at once on the
    // previous result.
    m_modal = modal;
    m_ended = false;
    m_modalResult = -1;
    WndBridge::Attach(*this, *pWidget);

    QWidget* pPreviousStop = nullptr;
    for (const DialogItemTemplate& item : pTemplate->items) {
        QWidget* pControl = CreateControlWidget(item, PixelRect(item.x, item.y, item.cx, item.cy), *pWidget);
        if (pControl == nullptr) {
            AfxLog(LogArea::Framework, "dialog " + std::to_string(m_templateId) + ": no control for item " +
                                           std::to_string(item.id));
            // A control that cannot be made is logged and left out, and the dialog still opens.
            continue;
        }
        WndBridge::SetControlId(*pControl, item.id);
        if (auto* pButton = qobject_cast<QPushButton*>(pControl)) {
            const UINT id = static_cast<UINT>(item.id);
            // With pWidget as context the connection ends with the window, and the ID is captured
            // by value because it outlives this loop.
            QObject::connect(pButton, &QPushButton::clicked, pWidget, [this, id] { SendCommand(id); });
        }
        if (item.controlClass == ControlClass::ComboBox) {
            m_comboBoxes.push_back(std::make_unique<CComboBox>());
            WndBridge::Attach(*m_comboBoxes.back(), *pControl);
        }
        // Items without a tab stop are passed over: for a stop, a plain item and another stop, the
        // first is chained directly to the third.
        if ((item.style & WS_TABSTOP) != 0) {
            if (pPreviousStop != nullptr) {
                QWidget::setTabOrder(pPreviousStop, pControl);
            }
            pPreviousStop = pControl;
        }
    }
    return pTemplate;
}

void CDialog::InitDialog()
{
    // A false return from OnInitDialog means that it placed the focus itself. The window is
    // checked again because OnInitDialog may have destroyed it.
    if (OnInitDialog() && IsWindow()) {
        // The first control in the tab order takes the focus.
        for (QWidget* pChild : GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (pChild->focusPolicy() == Qt::StrongFocus) {
                pChild->setFocus();
                break;
            }
        }
    }
}

ModalDialogHandler AfxSetModalDialogHandler(ModalDialogHandler handler)
{
    // Returning the old handler lets a caller put it back when done.
    return std::exchange(ModalHandler(), std::move(handler));
}
