#include "framework/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

int g_waitCount = 0;
// Whether this count put up the override cursor: a count begun before the platform's application
// existed must not restore a cursor that someone else set.
bool g_cursorShown = false;

}  // namespace

void AfxBeginWaitCursor()
{
    if (++g_waitCount == 1 && QGuiApplication::instance() != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        g_cursorShown = true;
    }
}

void AfxEndWaitCursor()
{
    if (g_waitCount == 0) {
        return;
    }
    if (--g_waitCount == 0 && g_cursorShown) {
        g_cursorShown = false;
        if (QGuiApplication::instance() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
}

int AfxGetWaitCursorCount()
{
    return g_waitCount;
}
