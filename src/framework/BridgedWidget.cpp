#include "framework/BridgedWidget.h"

#include <QPainter>
#include <algorithm>

#include "framework/Wnd.h"
#include "framework/WndBridge.h"

namespace {

Message PaintMessage()
{
    Message message;
    message.message = WM_PAINT;
    return message;
}

// Whether every pixel of `image` (premultiplied ARGB) is opaque.
bool Opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; })) {
            return false;
        }
    }
    return true;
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
    m_self.update();
}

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
    if (InStandard()) {
        standard();
        return;
    }
    WndBridge::Deliver(m_self, message, [this, &standard] {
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
    if (whole) {
        // Only an erase brings transparent pixels back; drawing keeps an opaque surface opaque. A
        // widget whose surface covers it whole needs nothing beneath it painted first, and its
        // surface is copied rather than blended.
        m_opaque = Opaque(surface);
        m_self.setAttribute(Qt::WA_OpaquePaintEvent, m_opaque);
    }
    QPainter painter(&m_self);
    if (m_opaque) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    painter.drawImage(QPoint(0, 0), surface);
    return true;
}

bool BridgedWidgetBase::DestroyBoundWindow()
{
    CWnd* pWnd = WndBridge::FromWidget(&m_self);
    if (pWnd == nullptr) {
        return false;
    }
    pWnd->DestroyWindow();
    return true;
}
