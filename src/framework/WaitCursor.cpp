#include "framework/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <optional>

namespace {

int g_waitCount = 0;
int g_modalDepth = 0;
// The override cursor that this module put up, if any. Only that one is changed or taken down
// again, so that a cursor someone else set is never restored by mistake.
std::optional<Qt::CursorShape> g_shown;

// Puts up, changes or takes down this module's override cursor to match the count and the modal
// depth.
void ShowPointer()
{
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    std::optional<Qt::CursorShape> wanted;
    if (g_waitCount > 0) {
        wanted = g_modalDepth > 0 ? Qt::ArrowCursor : Qt::WaitCursor;
    }
    if (wanted == g_shown) {
        return;
    }
    if (!wanted) {
        QGuiApplication::restoreOverrideCursor();
    } else if (!g_shown) {
        QGuiApplication::setOverrideCursor(QCursor(*wanted));
    } else {
        QGuiApplication::changeOverrideCursor(QCursor(*wanted));
    }
    g_shown = wanted;
}

}  // namespace

void AfxBeginWaitCursor()
{
    ++g_waitCount;
    ShowPointer();
}

void AfxEndWaitCursor()
{
    if (g_waitCount == 0) {
        return;
    }
    --g_waitCount;
    ShowPointer();
}

int AfxGetWaitCursorCount()
{
    return g_waitCount;
}

CModalPointer::CModalPointer()
{
    ++g_modalDepth;
    ShowPointer();
}

CModalPointer::~CModalPointer()
{
    --g_modalDepth;
    ShowPointer();
}

PointerShape AfxGetPointerShape()
{
    const QCursor* pCursor =
        QGuiApplication::instance() != nullptr ? QGuiApplication::overrideCursor() : nullptr;
    if (pCursor == nullptr) {
        return PointerShape::Normal;
    }
    switch (pCursor->shape()) {
        case Qt::ArrowCursor:
            return PointerShape::Arrow;
        case Qt::WaitCursor:
            return PointerShape::Wait;
        default:
            return PointerShape::Other;
    }
}
