#include "framework/DialogFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace {

// The original platform's dialog face, which fontconfig's own rules (45-latin.conf) send to its
// default sans-serif where it is not installed.
constexpr const char* kClassicDialogFace = "MS Sans Serif";

// Qt's name for fontconfig's default sans-serif, the family of the application font of a desktop
// without a font setting of its own; Qt resolves it through the same fontconfig default.
constexpr const char* kDefaultSansFamily = "Sans Serif";

QString Family(const char* faceName)
{
    QString face = QString::fromLatin1(faceName != nullptr ? faceName : "");
    if (face.compare(QLatin1String(kClassicDialogFace), Qt::CaseInsensitive) == 0 &&
        !QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
        return QString::fromLatin1(kDefaultSansFamily);
    }
    return face;
}

}  // namespace

QFont DialogFont(const char* faceName, int pointSize)
{
    QFont font(Family(faceName));
    font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
    return font;
}
