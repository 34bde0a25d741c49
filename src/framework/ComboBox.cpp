/*
 * Works on the Qt combo box behind the window object. The widget is looked up afresh in each
 * operation, so a missing one gives CB_ERR, or no effect in ResetContent.
 */
#include "framework/ComboBox.h"

#include <QComboBox>

const CRuntimeClass CComboBox::runtimeClass{"CComboBox", &CWnd::runtimeClass};

const CRuntimeClass* CComboBox::GetRuntimeClass() const
{
    return &runtimeClass;
}

namespace {

// Null when there is no widget or it is not a combo box.
QComboBox* BoxOf(const CWnd& wnd)
{
    return qobject_cast<QComboBox*>(wnd.GetWidget());
}

}  // namespace

int CComboBox::AddString(const char* text)
{
    QComboBox* pBox = BoxOf(*this);
    if (pBox == nullptr || text == nullptr) {
        return CB_ERR;
    }
    // Adding an entry selects nothing: Qt selects the first entry of an empty box by itself, the
    // window system leaves the choice to SetCurSel.
    const int selection = pBox->currentIndex();
    pBox->addItem(QString::fromLocal8Bit(text));
    // For a box that was empty this puts back -1.
    pBox->setCurrentIndex(selection);
    return pBox->count() - 1;
}

void CComboBox::ResetContent()
{
    if (QComboBox* pBox = BoxOf(*this)) {
        pBox->clear();
    }
}

int CComboBox::GetCount() const
{
    const QComboBox* pBox = BoxOf(*this);
    return pBox != nullptr ? pBox->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    const QComboBox* pBox = BoxOf(*this);
    return pBox != nullptr && pBox->currentIndex() >= 0 ? pBox->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    QComboBox* pBox = BoxOf(*this);
    if (pBox == nullptr) {
        return CB_ERR;
    }
    // A bad index clears the selection before the error is returned, so the failed call still
    // changes the box.
    if (index < 0 || index >= pBox->count()) {
        pBox->setCurrentIndex(-1);
        return CB_ERR;
    }
    pBox->setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBText(int index, std::string& text) const
{
    // Emptied first, so that no failure leaves old text behind.
    text.clear();
    const QComboBox* pBox = BoxOf(*this);
    if (pBox == nullptr || index < 0 || index >= pBox->count()) {
        return CB_ERR;
    }
    text = pBox->itemText(index).toLocal8Bit().toStdString();
    // The length counts bytes, which in a multi-byte local encoding can exceed the number of
    // characters.
    return static_cast<int>(text.size());
}
