/*
 * Keeps a font as a plain description and builds the Qt font from it at each request, starting
 * from the application's current font. A widget's description is used first, then the system flag,
 * then face and size.
 */
#include "framework/Font.h"

#include <QApplication>
#include <QFont>

const CRuntimeClass CFont::runtimeClass{"CFont", &CGdiObject::runtimeClass};
const CRuntimeClass* CFont::GetRuntimeClass() const
{
    return &runtimeClass;
}

BOOL CFont::CreatePointFont(int pointSize, const char* faceName)
{
    if (IsCreated() || pointSize <= 0) {
        return FALSE;
    }
    m_pointSize = pointSize;
    m_faceName = faceName != nullptr ? faceName : "";
    SetCreated();
    return TRUE;
}

BOOL CFont::CreateFromQFont(const QFont& font)
{
    if (IsCreated()) {
        return FALSE;
    }
    m_qtDescription = font.toString().toStdString();
    SetCreated();
    return TRUE;
}

QFont CFont::ToQFont() const
{
    QFont font = QApplication::font();
    if (!m_qtDescription.empty()) {
        font.fromString(QString::fromStdString(m_qtDescription));
        return font;
    }
    if (m_system) {
        font.setBold(true);
        return font;
    }
    // An empty face keeps the application font's family.
    if (!m_faceName.empty()) {
        font.setFamilies({QString::fromLatin1(m_faceName.c_str())});
    }
    // Tenths become points: 85 gives 8.5.
    font.setPointSizeF(m_pointSize / 10.0);
    return font;
}

CFont* GetStockFont(int index)
{
    // Built once, on the first call; callers share this one object and must not delete the
    // pointer.
    static CFont systemFont = [] {
        CFont font;
        font.m_system = true;
        font.SetStock();
        return font;
    }();
    return index == SYSTEM_FONT ? &systemFont : nullptr;
}
