/*
 * Renders an icon's XPM data at a requested size and saves it as PNG, refusing unreadable or
 * non-square drawings.
 */
#include "framework/IconImage.h"

#include <QImage>
#include <QString>

bool AfxWriteIconImage(const IconResource& icon, int size, const std::string& path)
{
    const QImage drawn(icon.xpm);
    if (drawn.isNull() || size <= 0 || drawn.width() != drawn.height()) {
        return false;
    }
    // A 32-pixel drawing is repeated pixel by pixel at 64 but smoothed at 48 or 16.
    const bool wholeMultiple = size >= drawn.width() && size % drawn.width() == 0;
    const QImage scaled = drawn.scaled(size, size, Qt::IgnoreAspectRatio,
                                       wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
    return scaled.save(QString::fromStdString(path), "PNG");
}
