#pragma once
// CDC: a device context with the window system's drawing semantics, over Qt's painter.
//
// Rectangles are (left, top, right, bottom) with right and bottom outside, and nothing is
// antialiased, so a figure covers exactly the pixels that the original platform would:
// Rectangle and Ellipse cover x in [left, right) and y in [top, bottom), LineTo leaves out its
// end point, TextOut puts the top of the text cell at y, Arc runs counter-clockwise from the
// radial through its start point to the radial through its end point.
//
// A fresh context has the stock black one-pixel pen, the stock white brush, the stock system
// font, an opaque background mode with a white background colour and black text. Selecting an
// object returns the one it replaces, which the caller selects back when done.
//
// A plain CDC draws nowhere until CreateCompatibleDC makes it a memory context, which then draws
// into the bitmap selected into it. Window contexts are CPaintDC and CClientDC.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "framework/Brush.h"
#include "framework/Font.h"
#include "framework/Object.h"
#include "framework/Pen.h"
#include "framework/Types.h"

class CBitmap;
class CGdiObject;
class QImage;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// BitBlt raster operations.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;

// Every call that changes the context or draws, as OnCall reports it.
enum class DcCall {
    SelectPen,          // style, width, colour
    SelectBrush,        // colour
    SelectFont,         // (none)
    SelectBitmap,       // width, height (0, 0 when deselected)
    SetBkMode,          // mode
    SetBkColor,         // colour
    SetTextColor,       // colour
    MoveTo,             // x, y
    LineTo,             // x, y
    Rectangle,          // left, top, right, bottom
    Ellipse,            // left, top, right, bottom
    Arc,                // left, top, right, bottom, x1, y1, x2, y2
    FillRect,           // left, top, right, bottom, brush colour
    TextOut,            // x, y; with the text
    ExtTextOut,         // x, y, options, left, top, right, bottom; with the text
    BitBlt,             // x, y, width, height, source x, source y
    IntersectClipRect,  // left, top, right, bottom
    RemoveClip,         // (none)
};

// True for the calls that put pixels on the surface.
bool IsDrawingCall(DcCall call);
// The call's name, for messages.
const char* DcCallName(DcCall call);

class CDC : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CDC();
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Makes this a memory context (`pDC` may be null: the screen). False if it already draws
    // somewhere.
    BOOL CreateCompatibleDC(CDC* pDC);

    // Each returns the object it replaced, or null (selection unchanged) for an object that is
    // null or not created. A memory context draws into the selected bitmap; selecting null there
    // takes the bitmap out again.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // A stock pen, brush or font; returns the replaced object of that kind, or null for an index
    // that names no stock object.
    CGdiObject* SelectStockObject(int index);

    // What is selected now, as the drawing uses it.
    const CPen& GetCurrentPenState() const { return m_pen; }
    const CBrush& GetCurrentBrushState() const { return m_brush; }

    // Each returns the previous value; an unknown mode is refused with 0.
    int SetBkMode(int mode);
    COLORREF SetBkColor(COLORREF colour);
    COLORREF SetTextColor(COLORREF colour);
    int GetBkMode() const { return m_bkMode; }
    COLORREF GetBkColor() const { return m_bkColour; }
    COLORREF GetTextColor() const { return m_textColour; }

    // Returns the previous current position.
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    // Fills exactly the rectangle, with `pBrush` whatever is selected; false for a null or empty
    // brush.
    BOOL FillRect(const CRect* rect, CBrush* pBrush);

    // Limits every later drawing call to the part inside (left, top, right, bottom), right and
    // bottom outside, as well as to any limit set before; RemoveClip lets them draw anywhere again.
    void IntersectClipRect(int left, int top, int right, int bottom);
    void RemoveClip();

    // The width and height of `text` in the selected font.
    virtual CSize GetTextExtentPoint(std::string_view text) const;
    BOOL TextOut(int x, int y, std::string_view text);
    // ETO_OPAQUE fills `rect` with the background colour first; ETO_CLIPPED keeps the text inside
    // `rect`. `rect` may be null when neither is asked for.
    BOOL ExtTextOut(int x, int y, UINT options, const CRect* rect, std::string_view text);
    // Copies a rectangle of `pSource`'s surface here; only SRCCOPY is supported.
    BOOL BitBlt(int x, int y, int width, int height, CDC* pSource, int xSource, int ySource,
                std::uint32_t rop);

    // The colour at (x, y), or CLR_INVALID outside the surface or with none.
    COLORREF GetPixel(int x, int y) const;

    // Whether a call that puts pixels on the surface has been made since the context was made.
    bool HasDrawn() const { return m_drawn; }

protected:
    // Draws into `image` from now on (null: nowhere). The caller keeps the image alive for as long
    // as the context draws into it, or passes ownership of a share.
    void AttachSurface(std::shared_ptr<QImage> image);
    void AttachSurface(QImage* image);
    void DetachSurface();

    // Hears every call that changes the context or draws, with its arguments, after the context
    // has taken it in but before it is drawn. Text is empty for the calls without one.
    virtual void OnCall(DcCall call, std::span<const int> args, std::string_view text);

private:
    struct Painter;

    void StartPainter(QImage* surface, std::shared_ptr<QImage> share);
    void Notify(DcCall call, std::initializer_list<int> args, std::string_view text = {});
    // The painter with the current pen (or none) and brush (or none) applied; null without a
    // surface.
    Painter* Prepare(bool withPen, bool withBrush);
    // Text with the top of its cell at y, on a background cell in opaque mode.
    void DrawText(Painter& p, int x, int y, std::string_view text) const;

    CPen m_pen;
    CBrush m_brush;
    CFont m_font;
    CPen* m_pSelectedPen;
    CBrush* m_pSelectedBrush;
    CFont* m_pSelectedFont;
    CBitmap* m_pSelectedBitmap = nullptr;
    bool m_memory = false;
    int m_bkMode = OPAQUE;
    COLORREF m_bkColour = RGB(255, 255, 255);
    COLORREF m_textColour = RGB(0, 0, 0);
    CPoint m_position;
    std::optional<CRect> m_clip;  // none: the whole surface
    bool m_drawn = false;
    std::unique_ptr<Painter> m_pPainter;
};
