/*
 * Maps three system colour indices to palette roles and packs the colour found into a COLORREF.
 */
#include "framework/SysColor.h"

#include <QApplication>
#include <QPalette>

COLORREF GetSysColor(int index)
{
    QPalette::ColorRole role;
    switch (index) {
        case COLOR_BTNFACE:
            role = QPalette::Button;
            break;
        case COLOR_BTNSHADOW:
            role = QPalette::Dark;
            break;
        case COLOR_BTNHIGHLIGHT:
            role = QPalette::Light;
            break;
        default:
            return RGB(0, 0, 0);
    }
    // Asking for the active group keeps the colours the same when the window is inactive.
    const QColor colour = QApplication::palette().color(QPalette::Active, role);
    return RGB(colour.red(), colour.green(), colour.blue());
}
