#include "framework/BridgedWidget.h"

#include <QPainter>

#include "framework/Wnd.h"
#include "framework/WndBridge.h"

namespace {

Message PaintMessage()
{
    Message message;
    message.message = WM_PAINT;
    return message;
}

// Whether every pixel of `image` (premultiplied ARGB) is opaque: the alpha bytes of all its pixels
// ANDed together, a loop that the compiler turns into vector instructions.
bool Opaque(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    const uchar* bits = image.constBits();
    QRgb all = 0xFFFFFFFFU;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bits + y * stride);
        for (int x = 0; x < width; ++x) {
            all &= line[x];
        }
    }
    return qAlpha(all) == 255;
}

}  // namespace

QImage& BridgedWidgetBase::Surface()
{
    const qreal ratio = m_self.devicePixelRatioF();
    // Never empty: a painter on a null image would fail where a zero-sized window simply shows
    // nothing.
    const QSize size = (QSizeF(m_self.size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (m_surface.size() != size || m_surface.devicePixelRatio() != ratio) {
        // Transparent until painted: what a window leaves unpainted shows what lies beneath it,
        // as a control without a background brush does on the original platform.
        QImage resized(size, QImage::Format_ARGB32_Premultiplied);
        resized.setDevicePixelRatio(ratio);
        resized.fill(Qt::transparent);
        if (!m_surface.isNull()) {
            QPainter painter(&resized);
            painter.drawImage(QPoint(0, 0), m_surface);
        }
        m_surface = std::move(resized);
        ForgetOpacity();
    }
    return m_surface;
}

void BridgedWidgetBase::PresentSurface()
{
    m_self.update();
}

void BridgedWidgetBase::InvalidateWhole(bool erase)
{
    m_wholePending = true;
    m_erasePending = m_erasePending || erase;
    if (erase) {
        ForgetOpacity();
    }
    m_self.update();
}

void BridgedWidgetBase::ForgetOpacity()
{
    // Before the paint that follows: what lies beneath shows through until the surface is known to
    // cover the widget.
    m_opacity = Opacity::Unknown;
    m_self.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// An object can own a widget that is not its client area; only the client widget is painted by it.
bool BridgedWidgetBase::ObjectPaints() const
{
    const CWnd* pWnd = WndBridge::FromWidget(&m_self);
    return pWnd != nullptr && WndBridge::ClientOf(pWnd) == &m_self &&
           pWnd->FindEntry(PaintMessage()) != nullptr;
}

void BridgedWidgetBase::PaintObject(bool whole)
{
    if (whole) {
        WndBridge::Deliver(m_self, PaintMessage(), [] {});
    }
}

void BridgedWidgetBase::SetText(const QString& text)
{
    m_self.setWindowTitle(text);
}

QString BridgedWidgetBase::Text() const
{
    return m_self.windowTitle();
}

void BridgedWidgetBase::Attached()
{
    if (ObjectPaints()) {
        InvalidateWhole(true);
    }
}

void BridgedWidgetBase::DeliverMessage(const Message& message, const std::function<void()>& standard)
{
    // Set while Qt's own handler runs, so an event raised from inside it is not delivered to the
    // object a second time.
    if (InStandard()) {
        standard();
        return;
    }
    WndBridge::Deliver(m_self, message, [this, &standard] {
        // Counts the nesting of standard handlers; the destructor takes the count back even if the
        // handler throws.
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(m_standardDepth);
        standard();
    });
}

Message BridgedWidgetBase::MouseMessage(UINT message, const QMouseEvent& event)
{
    Message result;
    result.message = message;
    const QPoint point = event.position().toPoint();
    result.point = CPoint(point.x(), point.y());
    // Qt leaves the released button out of buttons(), so MK_LBUTTON is set on a press but not on
    // the release.
    if (event.buttons().testFlag(Qt::LeftButton)) {
        result.flags |= MK_LBUTTON;
    }
    if (event.modifiers().testFlag(Qt::ShiftModifier)) {
        result.flags |= MK_SHIFT;
    }
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        result.flags |= MK_CONTROL;
    }
    return result;
}

Message BridgedWidgetBase::KeyMessage(const QKeyEvent& event)
{
    Message result;
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        result.key = VK_RETURN;
    } else if (key == Qt::Key_Escape) {
        result.key = VK_ESCAPE;
    } else if (key == Qt::Key_Space) {
        result.key = VK_SPACE;
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Qt's codes for letters and digits are the upper-case ASCII codes, as the virtual keys are.
        result.key = static_cast<UINT>(key);
    } else {
        // The message number stays 0, which tells keyPressEvent to give the key to Qt.
        return result;
    }
    result.message = WM_KEYDOWN;
    return result;
}

bool BridgedWidgetBase::PaintFromSurface(QPaintEvent&)
{
    if (!ObjectPaints()) {
        return false;
    }
    const bool whole = m_wholePending;
    if (whole) {
        // Cleared before the painting runs, so that an invalidation from inside it stands.
        m_wholePending = false;
        if (m_erasePending) {
            m_erasePending = false;
            Surface().fill(Qt::transparent);
        }
    }
    PaintObject(whole);
    QImage& surface = Surface();
    // Only an erase or a new surface brings transparent pixels back: drawing keeps an opaque
    // surface opaque. A widget whose surface covers it whole needs nothing beneath it painted
    // first, and its surface is copied rather than blended. Looked at in the first paint after
    // the whole one, so that a window's first paint, all whole, costs nothing more.
    if (!whole && m_opacity == Opacity::Unknown) {
        m_opacity = Opaque(surface) ? Opacity::Opaque : Opacity::Translucent;
        m_self.setAttribute(Qt::WA_OpaquePaintEvent, m_opacity == Opacity::Opaque);
    }
    QPainter painter(&m_self);
    if (m_opacity == Opacity::Opaque) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.drawImage(QPoint(0, 0), surface);
    return true;
}

bool BridgedWidgetBase::DestroyBoundWindow()
{
    // False for an unbound widget lets DefaultClose accept the event and leave the closing to Qt.
    CWnd* pWnd = WndBridge::FromWidget(&m_self);
    if (pWnd == nullptr) {
        return false;
    }
    pWnd->DestroyWindow();
    return true;
}
