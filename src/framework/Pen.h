#pragma once
// CPen: how lines and the outlines of figures are drawn.

#include "framework/GdiObject.h"

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;

class CPen : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CPen() = default;
    // Creates the pen at once; check IsCreated() when the arguments may be unsupported.
    CPen(int style, int width, COLORREF colour);
    // A copy is an independent pen of the same description.
    CPen(const CPen&) = default;
    CPen& operator=(const CPen&) = default;

    // Solid or dotted; a width below 1 means one pixel, and a dotted pen wider than one pixel is
    // solid, as on the original platform. False for another style, or if already created.
    BOOL CreatePen(int style, int width, COLORREF colour);

    int GetStyle() const { return m_style; }
    int GetWidth() const { return m_width; }
    COLORREF GetColour() const { return m_colour; }

private:
    friend CPen* GetStockPen(int index);

    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_colour = 0;
};

// WHITE_PEN or BLACK_PEN; null for any other index.
CPen* GetStockPen(int index);
