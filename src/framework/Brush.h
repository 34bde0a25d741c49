#pragma once
// CBrush: how figures are filled.

#include "framework/GdiObject.h"

class CBrush : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CBrush() = default;
    // Creates a solid brush at once.
    explicit CBrush(COLORREF colour);
    // A copy is an independent brush of the same colour.
    CBrush(const CBrush&) = default;
    CBrush& operator=(const CBrush&) = default;

    // False if already created.
    BOOL CreateSolidBrush(COLORREF colour);

    COLORREF GetColour() const { return m_colour; }

private:
    friend CBrush* GetStockBrush(int index);

    COLORREF m_colour = RGB(255, 255, 255);
};

// WHITE_BRUSH, LTGRAY_BRUSH (RGB(192, 192, 192)), GRAY_BRUSH, DKGRAY_BRUSH or BLACK_BRUSH; null
// for any other index.
CBrush* GetStockBrush(int index);
