#include "framework/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <utility>

#include "core/Log.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "framework/WndBridge.h"

namespace {

MessageBoxHandler& BoxHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

BeepHandler& BeepHandlerSlot()
{
    static BeepHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::Warning;
    }
}

bool HaveWidgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int ShowBox(const MessageBoxRecord& record, QWidget* pOwner)
{
    if (!HaveWidgetApplication()) {
        AfxLog(LogArea::Framework, "message box not shown: no application");
        return 0;
    }
    const bool okCancel = (record.type & MB_TYPEMASK) == MB_OKCANCEL;
    QMessageBox box(IconOf(record.type), QString::fromStdString(record.caption),
                    QString::fromStdString(record.text),
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, pOwner);
    // The texts are the system's own and may hold '<' or '&': show them as they are.
    box.setTextFormat(Qt::PlainText);
    WndBridge::ApplyDialogColours(box);
    // The window system's boxes show plain buttons, without the style's icons on them.
    for (QAbstractButton* pButton : box.buttons()) {
        pButton->setIcon(QIcon());
    }
    const int answer = WndBridge::ExecModal(box);
    return answer == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

int ApplicationMessageBox(std::string text, UINT type)
{
    MessageBoxRecord record;
    record.caption = AfxLoadString(AFX_IDS_APP_TITLE);
    record.text = std::move(text);
    // A box that asks for no icon of its own gets the exclamation mark.
    record.type = (type & MB_ICONMASK) != 0 ? type : type | MB_ICONEXCLAMATION;
    const CWnd* pMainWnd = AfxGetMainWnd();
    QWidget* pOwner = pMainWnd != nullptr ? pMainWnd->GetWidget() : nullptr;
    record.owned = pOwner != nullptr;

    AfxLog(LogArea::MessageBox, record.text);
    // The user answers with the arrow, whatever operation waits behind the box.
    const CModalPointer pointer;
    // A copy, so that a handler that replaces itself while answering stays alive for this call.
    if (MessageBoxHandler handler = BoxHandler()) {
        return handler(record);
    }
    return ShowBox(record, pOwner);
}

}  // namespace

int AfxMessageBox(const char* text, UINT type)
{
    return ApplicationMessageBox(text != nullptr ? text : "", type);
}

int AfxMessageBox(const std::string& text, UINT type)
{
    return ApplicationMessageBox(text, type);
}

int AfxMessageBox(UINT stringId, UINT type)
{
    if (AfxFindString(stringId) == nullptr) {
        AfxLog(LogArea::Framework, "message box: no string " + std::to_string(stringId));
    }
    return ApplicationMessageBox(AfxLoadString(stringId), type);
}

void MessageBeep(UINT type)
{
    if (BeepHandler handler = BeepHandlerSlot()) {
        handler(type);
        return;
    }
    if (HaveWidgetApplication()) {
        QApplication::beep();
    }
}

MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(BoxHandler(), std::move(handler));
}

BeepHandler AfxSetBeepHandler(BeepHandler handler)
{
    return std::exchange(BeepHandlerSlot(), std::move(handler));
}
