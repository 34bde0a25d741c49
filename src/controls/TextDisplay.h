#pragma once
// A bordered box of colour with one line of text centred in it. With edge colours shadow then
// highlight the box looks sunken; exchanged, it looks raised.

#include <string>

#include "framework/Static.h"

class CFont;

class CTextDisplay : public CStatic {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    // `pFont` (not owned; null for the stock system font) is used by SetText only.
    CTextDisplay(COLORREF fill, COLORREF text, COLORREF edge1, COLORREF edge2, CFont* pFont);
    ~CTextDisplay() override;

    // Stores the text and draws it at once over the fill, without the border.
    void SetText(const char* text);

    std::string m_text;
    COLORREF m_fillColour;  // the box, and the text's background colour
    COLORREF m_textColour;
    COLORREF m_edgeColour1;  // left and top border lines
    COLORREF m_edgeColour2;  // right and bottom border lines
    CFont* m_pFont;

protected:
    void OnPaint();
};
