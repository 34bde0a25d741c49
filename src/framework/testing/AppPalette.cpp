/*
 * Changes three roles on a copy of the application's palette and sets that copy, so the other
 * roles keep their colours.
 */
#include "framework/testing/AppPalette.h"

#include <QApplication>
#include <QPalette>

void AfxSetButtonColours(COLORREF face, COLORREF shadow, COLORREF highlight)
{
    auto toQColor = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, toQColor(face));
    palette.setColor(QPalette::Dark, toQColor(shadow));
    palette.setColor(QPalette::Light, toQColor(highlight));
    QApplication::setPalette(palette);
}
