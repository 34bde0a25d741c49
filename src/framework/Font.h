#pragma once
// CFont: the typeface that text is drawn and measured in.

#include <string>

#include "framework/GdiObject.h"

class QFont;

class CFont : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CFont() = default;
    // A copy is an independent font of the same description.
    CFont(const CFont&) = default;
    CFont& operator=(const CFont&) = default;

    // `pointSize` in tenths of a point, as on the original platform. False if already created or
    // the size is not positive.
    BOOL CreatePointFont(int pointSize, const char* faceName);

    // The font that a widget of the framework carries. False if already created.
    BOOL CreateFromQFont(const QFont& font);

    // The font as Qt draws it; the stock system font is the application's font in bold, taken at
    // the call. For the framework's own code.
    QFont ToQFont() const;

private:
    friend CFont* GetStockFont(int index);

    std::string m_qtDescription;  // QFont::toString() of a widget's font
    std::string m_faceName;
    int m_pointSize = 0;  // tenths of a point
    bool m_system = false;
};

// SYSTEM_FONT; null for any other index.
CFont* GetStockFont(int index);
