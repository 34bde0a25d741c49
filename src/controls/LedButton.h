#pragma once
// The "Active" lamp: a round raised bezel with a coloured disc inside, drawn whole at every
// owner-draw notification, so that it shows neither focus nor a pressed look.

#include "framework/Button.h"

class CLedButton : public CButton {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CLedButton(COLORREF lampColour, COLORREF backColour);
    ~CLedButton() override;

    void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct) override;

    COLORREF m_lampColour;  // the inner disc
    COLORREF m_backColour;  // the control's whole rectangle behind the lamp
};
