#pragma once
// The widget of an owner-drawn button (framework-internal: uses Qt). It turns its paints into the
// owner-draw notifications of the CButton bound to it: a whole paint (show, resize,
// invalidation) into ODA_DRAWENTIRE; a paint after the button went down or up into ODA_SELECT;
// one after it gained or lost the focus into ODA_FOCUS. Every notification draws into the
// retained surface, over what the last one left.

#include <QPushButton>

#include "framework/BridgedWidget.h"
#include "framework/Types.h"

class CButton;

class OwnerDrawButtonWidget final : public BridgedWidget<QPushButton> {
public:
    // `style`: WS_TABSTOP gives keyboard focus as well as focus by a click.
    OwnerDrawButtonWidget(const QString& text, UINT style, QWidget* parent);

    bool ObjectPaints() const override;
    void PaintObject(bool whole) override;
    void SetText(const QString& text) override { setText(text); }
    QString Text() const override { return text(); }
    void Attached() override;

protected:
    // The button's press, without the repaint that Qt makes of it: the notifications it brings
    // draw into the surface at once, and the widget is repainted only when they drew something.
    void StandardPress(QMouseEvent* event) override;

private:
    // Each returns whether the button's drawing put pixels on the surface.
    bool Notify(CButton& button, UINT action, UINT state);
    // The notifications for what changed since the last one: focus, then the button going down
    // or up.
    bool NotifyChanges(CButton& button);

    // The button's state as the last notification told it.
    bool m_paintedDown = false;
    bool m_paintedFocus = false;
};
