// Text extents remembered from one measurement to the next: whatever was measured before, each
// answer is Qt's own for that font, device and text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "framework/TextExtents.h"

namespace {

CSize Fresh(const QFont& font, const QPaintDevice* device, const std::string& text)
{
    const QFontMetrics metrics = device != nullptr ? QFontMetrics(font, device) : QFontMetrics(font);
    return {metrics.horizontalAdvance(QString::fromLatin1(text.c_str())), metrics.height()};
}

QFont Variant(int index)
{
    QFont font = QApplication::font();
    font.setBold(index % 2 == 1);
    font.setPointSize(8 + 2 * (index / 2));
    return font;
}

TEST(TextExtents, EachFontAndTextMeasuresAsQtDoes)
{
    // The same texts in fonts that differ in weight or size, measured in turn, twice over.
    const std::vector<std::string> texts = {"Row 0", "Col 3", "VXI0::112", "", "W", "iiii", "\xC4\xE9"};
    QImage screenLike(8, 8, QImage::Format_RGB32);
    for (int round = 0; round < 2; ++round) {
        for (int variant = 0; variant < 4; ++variant) {
            for (const std::string& text : texts) {
                const QFont font = Variant(variant);
                EXPECT_EQ(MeasureText(font, &screenLike, text), Fresh(font, &screenLike, text))
                    << "\"" << text << "\" in variant " << variant << ", round " << round;
                EXPECT_EQ(MeasureText(font, nullptr, text), Fresh(font, nullptr, text))
                    << "\"" << text << "\" on the screen, variant " << variant;
            }
        }
    }
}

TEST(TextExtents, DevicesOfAnotherResolutionMeasureAnew)
{
    // A font in points is larger in pixels on a device of twice the resolution.
    QImage normal(8, 8, QImage::Format_RGB32);
    QImage dense(8, 8, QImage::Format_RGB32);
    dense.setDotsPerMeterX(2 * normal.dotsPerMeterX());
    dense.setDotsPerMeterY(2 * normal.dotsPerMeterY());
    QFont font = QApplication::font();
    font.setPointSize(10);
    const CSize onNormal = MeasureText(font, &normal, "Row 2");
    const CSize onDense = MeasureText(font, &dense, "Row 2");
    EXPECT_EQ(onNormal, Fresh(font, &normal, "Row 2"));
    EXPECT_EQ(onDense, Fresh(font, &dense, "Row 2"));
    EXPECT_GT(onDense.cy, onNormal.cy);
}

TEST(TextExtents, MoreTextsThanRememberedStillMeasureRight)
{
    // Far more texts than are remembered, then the first ones again, after they were replaced.
    const QFont font = QApplication::font();
    for (int i = 0; i < 300; ++i) {
        const std::string text = "label " + std::to_string(i);
        ASSERT_EQ(MeasureText(font, nullptr, text), Fresh(font, nullptr, text)) << text;
    }
    for (int i = 0; i < 10; ++i) {
        const std::string text = "label " + std::to_string(i);
        EXPECT_EQ(MeasureText(font, nullptr, text), Fresh(font, nullptr, text)) << text;
    }
}

}  // namespace
