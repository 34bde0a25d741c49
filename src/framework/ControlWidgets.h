#pragma once
// The widgets that dialog templates create for their controls (framework-internal: uses Qt).
//
// Every one is a bridged widget, so that a control object attached later (SubclassDlgItem) takes
// over its painting and input; until then it behaves as its template class and style say. A
// factory makes the widget as a child of `parent` with the item's text and style, in the place
// `geometry` (pixels) that the dialog mapped from the template; the dialog sets its control ID.

class QRect;
class QWidget;
struct DialogItemTemplate;

// The widget for `item`, by its class and style; null for a kind that no factory makes.
QWidget* CreateControlWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent);

// Statics: SS_LEFT and SS_CENTER texts ("&&" shows as "&", a single "&" underlines the next
// character), SS_BLACKFRAME frames and SS_ICON icons, in the program-wide dialog colours.
QWidget* CreateStaticWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent);
// BS_PUSHBUTTON and BS_DEFPUSHBUTTON buttons.
QWidget* CreatePushButtonWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent);
// BS_OWNERDRAW buttons, painted by the CButton attached to them.
QWidget* CreateOwnerDrawButtonWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent);
// CBS_DROPDOWNLIST combo boxes: the template's height is that of the dropped-down list.
QWidget* CreateComboBoxWidget(const DialogItemTemplate& item, const QRect& geometry, QWidget& parent);
