/*
 * Answers screen-size queries from the test size if one is set, otherwise from Qt's primary
 * screen.
 */
#include "framework/System.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

int g_testWidth = 0;
int g_testHeight = 0;

}  // namespace

int GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) {
        return 0;
    }
    // One nonzero dimension is enough to replace the real screen: after (800, 0) the height is
    // told as 0.
    if (g_testWidth != 0 || g_testHeight != 0) {
        return index == SM_CXSCREEN ? g_testWidth : g_testHeight;
    }
    const QScreen* pScreen =
        QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (pScreen == nullptr) {
        return 0;
    }
    const QSize size = pScreen->geometry().size();
    return index == SM_CXSCREEN ? size.width() : size.height();
}

void AfxSetScreenSizeForTesting(int cx, int cy)
{
    g_testWidth = cx;
    g_testHeight = cy;
}
