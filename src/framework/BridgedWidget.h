#pragma once
// Widgets that hand their events to the window object bound to them (framework-internal).
//
// BridgedWidget<QtBase> turns the left-button, key, paint and close events of a Qt widget into
// WM_LBUTTONDOWN/UP/DBLCLK, WM_KEYDOWN, WM_PAINT and WM_CLOSE for its object, and runs QtBase's
// own handler as the standard behaviour: when no object handles the message, or when the handler
// calls Default().
//
// A widget whose object paints keeps a retained surface of its client area. Only an invalidation,
// a show or a resize makes the next paint a "whole" paint that runs the object's painting first;
// every other paint just shows the surface, which keeps its pixels between paints.

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QWidget>
#include <functional>
#include <utility>

#include "framework/Messages.h"

class BridgedWidgetBase {
public:
    virtual ~BridgedWidgetBase() = default;
    BridgedWidgetBase(const BridgedWidgetBase&) = delete;
    BridgedWidgetBase& operator=(const BridgedWidgetBase&) = delete;

    // The surface, sized to the widget (x device pixel ratio); old pixels are kept when it grows.
    QImage& Surface();
    // Shows the surface at the next paint without running the painting.
    void PresentSurface();
    // Makes the next paint a whole paint; `erase` fills the surface with the background first.
    void InvalidateWhole(bool erase);
    bool WholePaintPending() const { return m_wholePending; }

    // --- Override these ---
    // Whether the object paints the widget; by default when its tables handle WM_PAINT.
    virtual bool ObjectPaints() const;
    // Runs the object's painting into the surface; `whole` after an invalidation, a show or a
    // resize. By default a whole paint dispatches WM_PAINT and any other paint does nothing.
    // Default() under WM_PAINT does nothing: the surface is all there is to paint.
    virtual void PaintObject(bool whole);
    // The window text (SetWindowText / GetWindowText); by default the window title.
    virtual void SetText(const QString& text);
    virtual QString Text() const;
    // Called when an object has been bound to the widget.
    virtual void Attached();

protected:
    explicit BridgedWidgetBase(QWidget& self) : m_self(self) {}

    // --- Not meant to be overridden: the template's event handlers use these ---
    // Delivers `message`; `standard` is QtBase's own handler. While the standard behaviour runs,
    // events that QtBase raises from inside it (a double-click that QWidget turns into a press)
    // go straight to QtBase.
    void DeliverMessage(const Message& message, const std::function<void()>& standard);
    bool InStandard() const { return m_standardDepth > 0; }
    static Message MouseMessage(UINT message, const QMouseEvent& event);
    // WM_KEYDOWN for the keys the system knows; message 0 for any other key.
    static Message KeyMessage(const QKeyEvent& event);
    // Paints from the surface when the object paints; false leaves the paint to QtBase.
    bool PaintFromSurface(QPaintEvent& event);
    // The standard behaviour of WM_CLOSE: the object's window is destroyed.
    bool DestroyBoundWindow();

private:
    QWidget& m_self;
    QImage m_surface;
    // Whether the surface has no transparent pixel, not yet looked at since it last could have.
    enum class Opacity { Unknown, Opaque, Translucent };
    void ForgetOpacity();

    bool m_wholePending = true;
    bool m_erasePending = true;
    Opacity m_opacity = Opacity::Unknown;
    int m_standardDepth = 0;
};

template <class QtBase>
class BridgedWidget : public QtBase, public BridgedWidgetBase {
public:
    template <class... Args>
    explicit BridgedWidget(Args&&... args)
        : QtBase(std::forward<Args>(args)...), BridgedWidgetBase(static_cast<QWidget&>(*this))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        Mouse(WM_LBUTTONDOWN, event, [this, event] { StandardPress(event); });
    }
    // The standard behaviour of WM_LBUTTONDOWN: QtBase's.
    virtual void StandardPress(QMouseEvent* event) { QtBase::mousePressEvent(event); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Mouse(WM_LBUTTONUP, event, [this, event] { QtBase::mouseReleaseEvent(event); });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        Mouse(WM_LBUTTONDBLCLK, event, [this, event] { QtBase::mouseDoubleClickEvent(event); });
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const Message message = KeyMessage(*event);
        if (message.message == 0 || InStandard()) {
            QtBase::keyPressEvent(event);
            return;
        }
        DeliverMessage(message, [this, event] { QtBase::keyPressEvent(event); });
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (!PaintFromSurface(*event)) {
            QtBase::paintEvent(event);
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QtBase::resizeEvent(event);
        InvalidateWhole(true);
    }
    void showEvent(QShowEvent* event) override
    {
        QtBase::showEvent(event);
        InvalidateWhole(true);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // Qt must not close the widget by itself: a handler that does not call Default() keeps
        // the window open.
        event->ignore();
        Message message;
        message.message = WM_CLOSE;
        DeliverMessage(message, [this, event] { DefaultClose(event); });
    }

    // The standard behaviour of WM_CLOSE: destroys the object's window, or lets QtBase close an
    // unbound widget.
    virtual void DefaultClose(QCloseEvent* event)
    {
        if (!DestroyBoundWindow()) {
            event->accept();
            QtBase::closeEvent(event);
        }
    }

private:
    template <class Standard>
    void Mouse(UINT message, QMouseEvent* event, Standard standard)
    {
        if (event->button() != Qt::LeftButton || InStandard()) {
            standard();
            return;
        }
        DeliverMessage(MouseMessage(message, *event), standard);
    }
};
