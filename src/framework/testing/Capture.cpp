/*
 * Renders a widget into a picture and keeps its pixels as COLORREF values, so that tests can read
 * single colours or write a PNG file. Both capture functions share one path and differ only in the
 * widget they pick; a null widget gives a 0 x 0 capture.
 */
#include "framework/testing/Capture.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "framework/Wnd.h"
#include "framework/WndBridge.h"

namespace {

CapturedImage Capture(QWidget* pWidget)
{
    CapturedImage captured;
    if (pWidget == nullptr) {
        return captured;
    }
    // The size is in device pixels: at a pixel ratio of 2, a widget 100 wide gives a width of 200.
    const QImage image = pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    captured.width = image.width();
    captured.height = image.height();
    captured.pixels.reserve(static_cast<std::size_t>(captured.width) *
                            static_cast<std::size_t>(captured.height));
    for (int y = 0; y < captured.height; ++y) {
        for (int x = 0; x < captured.width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            captured.pixels.push_back(RGB(qRed(pixel), qGreen(pixel), qBlue(pixel)));
        }
    }
    return captured;
}

}  // namespace

COLORREF CapturedImage::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return CLR_INVALID;
    }
    // With a width of 10, the point (3, 2) is index 23.
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
}

bool CapturedImage::SavePng(const std::string& path) const
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = Pixel(x, y);
            image.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        }
    }
    // An empty capture makes a null image, which Qt does not save, so the result is false.
    return image.save(QString::fromStdString(path), "PNG");
}

CapturedImage CaptureWindow(const CWnd& wnd)
{
    return Capture(wnd.GetWidget());
}

CapturedImage CaptureClient(const CWnd& wnd)
{
    return Capture(WndBridge::ClientOf(&wnd));
}
