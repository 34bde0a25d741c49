// The dialog font. It reaches Qt itself, as the only thing a dialog does with it is hand it to its
// widget: what counts is the font Qt resolves and the pixels it draws with it.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include "framework/DialogFont.h"

namespace {

constexpr const char* kClassicFace = "MS Sans Serif";

// Texts of the program's dialogs, and every letter and digit, in `font`.
QImage Sample(const QFont& font)
{
    QImage image(640, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2, 20),
                     QStringLiteral("Active  Select Instrument  VXI0::112::INSTR  OK  Cancel"));
    painter.drawText(QPoint(2, 45), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"));
    painter.drawText(QPoint(2, 70), QStringLiteral("0123456789 .,:;!?()[]/-_ Wg"));
    return image;
}

// Qt's own answer for the face at the same size: its search for a substitute, where the machine
// has no such family.
QFont Searched(const char* face, int pixelSize)
{
    QFont font(QString::fromLatin1(face));
    font.setPixelSize(pixelSize);
    return font;
}

TEST(DialogFont, ClassicFaceDrawsWhatQtsSearchForASubstituteDraws)
{
    for (const int points : {8, 10, 12}) {
        const QFont named = DialogFont(kClassicFace, points);
        const QFont searched = Searched(kClassicFace, named.pixelSize());
        EXPECT_EQ(QFontInfo(named).family(), QFontInfo(searched).family()) << points << " points";
        EXPECT_EQ(QFontInfo(named).pixelSize(), QFontInfo(searched).pixelSize()) << points << " points";
        EXPECT_TRUE(Sample(named) == Sample(searched)) << points << " points: the pictures differ";
    }
}

TEST(DialogFont, OtherFacesAreTheTemplatesOwn)
{
    // An installed family, and one that no machine has: only the classic face stands in.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty()) << "no fonts installed";
    EXPECT_EQ(DialogFont(installed.toLatin1().constData(), 8).family(), installed);
    EXPECT_EQ(DialogFont("No Such Face Anywhere", 8).family(), QStringLiteral("No Such Face Anywhere"));
    EXPECT_EQ(DialogFont(nullptr, 8).family(), QString());
}

TEST(DialogFont, PointsBecomePixelsAt96Dpi)
{
    struct SizeCase {
        int points;
        int pixels;
    };
    // points * 96 / 72, rounded to the nearest; never below one pixel.
    const SizeCase cases[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {1, 1}, {0, 1}, {-4, 1}};
    for (const SizeCase& c : cases) {
        EXPECT_EQ(DialogFont(kClassicFace, c.points).pixelSize(), c.pixels) << c.points << " points";
    }
}

}  // namespace
