/*
 * Turns the items of a dialog template into Qt widgets. CreateControlWidget picks a factory by
 * control class and style; the factory makes the widget a child of the parent, which thereby owns
 * it, and sets its look, focus rule and place. The widget classes wrap a static, a push button and
 * a combo box in BridgedWidget and supply the window text of each.
 */
#include "framework/ControlWidgets.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <algorithm>

#include "framework/BridgedWidget.h"
#include "framework/Resources.h"
#include "framework/Styles.h"
#include "framework/WndBridge.h"

namespace {

// The types of statics and buttons are numbers in the low style bits, so they are masked out and
// compared as a whole; testing single bits would confuse one type with another.
constexpr UINT kStaticTypeMask = 0x1F;
constexpr UINT kButtonTypeMask = 0x0F;

// A control with a tab stop takes the focus from the keyboard and the mouse; one without it only
// from the mouse, as the dialog manager skips it when tabbing.
void ApplyTabStop(QWidget& widget, UINT style)
{
    widget.setFocusPolicy((style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
}

// Paints a frame, an icon or a text, as its style type says. The style is fixed at construction;
// only the label can change, and a change asks for a repaint.
class StaticControl : public QWidget {
public:
    StaticControl(UINT style, const QString& text, const QPixmap& icon, QWidget& parent)
        : QWidget(&parent), m_style(style), m_text(text), m_icon(icon)
    {
    }

    void SetLabel(const QString& text)
    {
        m_text = text;
        update();
    }
    QString Label() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        switch (m_style & kStaticTypeMask) {
            case SS_BLACKFRAME:
                // A frame only: what lies inside stays the parent's.
                painter.setPen(Qt::black);
                // An outline one pixel wide covers one pixel more than the size given to drawRect.
                // A widget 10 pixels wide passes 9 and gets its edges at columns 0 and 9; passing
                // 10 would lose the right edge.
                painter.drawRect(0, 0, width() - 1, height() - 1);
                break;
            case SS_ICON:
                painter.fillRect(rect(), palette().window());
                painter.drawPixmap(0, 0, m_icon);
                break;
            // Every type not handled above is drawn as text, aligned to the left unless it is
            // SS_CENTER.
            default: {
                painter.fillRect(rect(), palette().window());
                painter.setPen(palette().windowText().color());
                const int alignment =
                    (m_style & kStaticTypeMask) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
                painter.drawText(rect(), alignment | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                                 m_text);
                break;
            }
        }
    }

private:
    UINT m_style;
    QString m_text;
    QPixmap m_icon;
};

class StaticWidget final : public BridgedWidget<StaticControl> {
public:
    using BridgedWidget::BridgedWidget;
    void SetText(const QString& text) override { SetLabel(text); }
    QString Text() const override { return Label(); }
};

class PushButtonWidget final : public BridgedWidget<QPushButton> {
public:
    using BridgedWidget::BridgedWidget;
    void SetText(const QString& text) override { setText(text); }
    QString Text() const override { return text(); }
};

class ComboBoxWidget final : public BridgedWidget<QComboBox> {
public:
    using BridgedWidget::BridgedWidget;
    // A drop-down list's window text is its selected entry.
    QString Text() const override { return currentText(); }
};

// A missing text becomes an empty one. Latin-1 maps each byte to one character, so the result does
// not depend on the locale.
QString TextOf(const DialogItemTemplate& item)
{
    return item.text != nullptr ? QString::fromLatin1(item.text) : QString();
}

}  // namespace

QWidget* CreateControlWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent)
{
    switch (item.controlClass) {
        case ControlClass::Static:
            return CreateStaticWidget(item, geometry, parent);
        case ControlClass::Button:
            switch (item.style & kButtonTypeMask) {
                case BS_PUSHBUTTON:
                case BS_DEFPUSHBUTTON:
                    return CreatePushButtonWidget(item, geometry, parent);
                case BS_OWNERDRAW:
                    return CreateOwnerDrawButtonWidget(item, geometry, parent);
                default:
                    return nullptr;
            }
        case ControlClass::ComboBox:
            // The style consists of more than one bit, so all of them are required; a test for
            // non-zero would let other kinds of combo box through.
            return (item.style & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST
                       ? CreateComboBoxWidget(item, geometry, parent)
                       : nullptr;
    }
    return nullptr;
}

QWidget* CreateStaticWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent)
{
    // Stays null for other types and for an icon that is not found; the widget then keeps the
    // template's geometry.
    QPixmap icon;
    if ((item.style & kStaticTypeMask) == SS_ICON) {
        if (const IconResource* resource = AfxFindIcon(item.imageId)) {
            icon = QPixmap(resource->xpm);
        }
    }
    auto* widget = new StaticWidget(item.style, TextOf(item), icon, parent);
    WndBridge::ApplyDialogColours(*widget);
    // A frame leaves its inside to what lies beneath it.
    widget->setAutoFillBackground((item.style & kStaticTypeMask) != SS_BLACKFRAME);
    widget->setFocusPolicy(Qt::NoFocus);
    // An icon static takes the icon's size, whatever the template says.
    widget->setGeometry(icon.isNull() ? geometry : QRect(geometry.topLeft(), icon.size()));
    return widget;
}

QWidget* CreatePushButtonWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent)
{
    auto* widget = new PushButtonWidget(TextOf(item), &parent);
    widget->setDefault((item.style & kButtonTypeMask) == BS_DEFPUSHBUTTON);
    ApplyTabStop(*widget, item.style);
    widget->setGeometry(geometry);
    return widget;
}

QWidget* CreateComboBoxWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent)
{
    auto* widget = new ComboBoxWidget(&parent);
    widget->setEditable(false);
    widget->setInsertPolicy(QComboBox::InsertAtBottom);
    ApplyTabStop(*widget, item.style);
    // The closed box is as high as its font needs; the rest of the template's height is the list.
    const int boxHeight = widget->sizeHint().height();
    const int rowHeight = widget->fontMetrics().height() + 2;
    // With a template height of 100, a box of 24 and rows of 19 pixels, 76 pixels remain and 4
    // entries show. At least one row is kept, even when the template is no higher than the box.
    widget->setMaxVisibleItems(std::max(1, (geometry.height() - boxHeight) / rowHeight));
    // Only the closed box's height goes into the geometry; the list opens outside the widget.
    widget->setGeometry(geometry.x(), geometry.y(), geometry.width(), boxHeight);
    return widget;
}
