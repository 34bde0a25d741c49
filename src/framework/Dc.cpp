/*
 * Draws lines, shapes, text and bitmap copies onto a QImage through Qt's painter, with the
 * half-open rectangles and pen rules of the window system. A drawing call normally checks its
 * arguments, reports itself through Notify, asks Prepare for a painter set up from the context's
 * state, and then draws. The selected pen, brush, colours, background mode and clip live in the
 * context, not in the painter, so they can be set before there is a surface and outlast a change
 * of surface. Without a surface, calls still report themselves and update the state, but no pixel
 * changes. Figures that must match pixel for pixel go through the raster helpers instead of Qt's
 * own shapes.
 */
#include "framework/Dc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "framework/Bitmap.h"
#include "framework/Raster.h"
#include "framework/TextExtents.h"

using raster::EllipsePixels;
using raster::ForEachLinePixel;
using raster::kPixelLineLimit;
using raster::PixelRuns;
using raster::RadialAngle;

namespace {

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Reads each byte as one Latin-1 character, so the string has as many characters as the text has
// bytes. The length is passed explicitly because a string_view need not end in a zero byte.
QString ToQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the Qt pen afresh from the context's pen. It is cosmetic, so its width stays in pixels
// whatever transform the painter has.
QPen ToQPen(const CPen& pen)
{
    QPen qpen(ToQColor(pen.GetColour()));
    qpen.setWidth(pen.GetWidth());
    qpen.setCosmetic(true);
    // Qt measures dashes in pen widths, so the pattern's 3.0 means three pixels for a one-pixel
    // pen.
    if (pen.GetStyle() == PS_DOT) {
        // The original platform's dotted pen: three pixels on, three off.
        qpen.setDashPattern({3.0, 3.0});
    }
    if (pen.GetWidth() == 1) {
        // A flat cap leaves out the end point of a one-pixel line, as LineTo must.
        qpen.setCapStyle(Qt::FlatCap);
    } else {
        qpen.setCapStyle(Qt::RoundCap);
        qpen.setJoinStyle(Qt::RoundJoin);
    }
    return qpen;
}

// The rectangle whose outline, drawn by Qt with a one-pixel pen, covers [left, right) x [top, bottom).
QRect OutlineRect(int left, int top, int right, int bottom)
{
    // Qt's one-pixel outline of a rectangle of width w covers w + 1 columns. For left 2 and right
    // 7 the width passed is 4, and the outline runs from column 2 to column 6, which is [2, 7).
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

// The distance from `from` to `to`, which need not fit an int.
long long Span(int from, int to)
{
    // Widened before the subtraction: the distance from -2000000000 to 2000000000 would overflow
    // an int.
    return static_cast<long long>(to) - from;
}

// What of a figure can show lies within the surface; coordinates beyond it are brought to just
// outside it, which changes no visible pixel of a rectangle and keeps every width representable.
int Clamp(int value, int extent)
{
    // With an extent of 100, 5000 becomes 101 and -300 becomes -1, so no clamped width exceeds
    // 102.
    return std::clamp(value, -1, extent + 1);
}

// Clamps the four sides independently. Clamping keeps their order, so left <= right stays true,
// but a rectangle wholly off the surface can come out with no width or height.
CRect ClampedRect(const CRect& rect, const QSize& surface)
{
    return CRect(Clamp(rect.left, surface.width()), Clamp(rect.top, surface.height()),
                 Clamp(rect.right, surface.width()), Clamp(rect.bottom, surface.height()));
}

}  // namespace

// Ties a QPainter to the image it draws on. `keep` is null when the caller owns the image, and
// then the caller must keep it alive until the surface is detached or replaced.
struct CDC::Painter {
    explicit Painter(QImage* surface, std::shared_ptr<QImage> share) : keep(std::move(share)), image(surface)
    {
        painter.begin(image);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // The surface in the context's coordinates.
    QRect Visible() const { return QRect(QPoint(0, 0), image->deviceIndependentSize().toSize()); }

    std::shared_ptr<QImage> keep;  // outlives the painter: declared first
    QImage* image;
    QPainter painter;
};

// Notify sets m_drawn from this answer. A new drawing call must be added to the list, or the
// default case leaves HasDrawn false after it.
bool IsDrawingCall(DcCall call)
{
    switch (call) {
        case DcCall::LineTo:
        case DcCall::Rectangle:
        case DcCall::Ellipse:
        case DcCall::Arc:
        case DcCall::FillRect:
        case DcCall::TextOut:
        case DcCall::ExtTextOut:
        case DcCall::BitBlt:
            return true;
        default:
            return false;
    }
}

const char* DcCallName(DcCall call)
{
    // There is no default case, so a compiler that checks enum switches can point out a missing
    // enumerator. The "?" after the switch answers for values outside the enumeration.
    switch (call) {
        case DcCall::SelectPen:
            return "SelectPen";
        case DcCall::SelectBrush:
            return "SelectBrush";
        case DcCall::SelectFont:
            return "SelectFont";
        case DcCall::SelectBitmap:
            return "SelectBitmap";
        case DcCall::SetBkMode:
            return "SetBkMode";
        case DcCall::SetBkColor:
            return "SetBkColor";
        case DcCall::SetTextColor:
            return "SetTextColor";
        case DcCall::MoveTo:
            return "MoveTo";
        case DcCall::LineTo:
            return "LineTo";
        case DcCall::Rectangle:
            return "Rectangle";
        case DcCall::Ellipse:
            return "Ellipse";
        case DcCall::Arc:
            return "Arc";
        case DcCall::FillRect:
            return "FillRect";
        case DcCall::TextOut:
            return "TextOut";
        case DcCall::ExtTextOut:
            return "ExtTextOut";
        case DcCall::BitBlt:
            return "BitBlt";
        case DcCall::IntersectClipRect:
            return "IntersectClipRect";
        case DcCall::RemoveClip:
            return "RemoveClip";
    }
    return "?";
}

const CRuntimeClass CDC::runtimeClass{"CDC", &CObject::runtimeClass};
const CRuntimeClass* CDC::GetRuntimeClass() const
{
    return &runtimeClass;
}

// Starts with the stock objects both as drawing state and as selected pointers, so that the first
// SelectObject of a pen, brush or font returns a real object that the caller can select back.
CDC::CDC()
    : m_pen(*GetStockPen(BLACK_PEN)),
      m_brush(*GetStockBrush(WHITE_BRUSH)),
      m_font(*GetStockFont(SYSTEM_FONT)),
      m_pSelectedPen(GetStockPen(BLACK_PEN)),
      m_pSelectedBrush(GetStockBrush(WHITE_BRUSH)),
      m_pSelectedFont(GetStockFont(SYSTEM_FONT))
{
}

// Defined here because destroying the unique_ptr needs the complete Painter type, which the header
// only declares.
CDC::~CDC() = default;

// Only marks the context as a memory context, which lets SelectObject accept bitmaps. There is
// still no surface until one is selected, and a second call is refused.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    if (m_memory || m_pPainter) {
        return FALSE;
    }
    m_memory = true;
    return TRUE;
}

void CDC::AttachSurface(std::shared_ptr<QImage> image)
{
    // The raw pointer is taken before the share is moved away, since the moved-from shared_ptr no
    // longer holds it.
    QImage* surface = image.get();
    StartPainter(surface, std::move(image));
}

void CDC::AttachSurface(QImage* image)
{
    StartPainter(image, nullptr);
}

void CDC::StartPainter(QImage* surface, std::shared_ptr<QImage> share)
{
    // The old painter must end before the new one begins, because Qt allows one active painter per
    // image and the same image may be attached again.
    m_pPainter.reset();
    if (surface != nullptr) {
        m_pPainter = std::make_unique<Painter>(surface, std::move(share));
        // A new painter starts with Qt's default font. Prepare sets pen, brush, background and
        // clip for each call but not the font, so the font is applied here and whenever one is
        // selected.
        m_pPainter->painter.setFont(m_font.ToQFont());
    }
}

void CDC::DetachSurface()
{
    m_pPainter.reset();
}

void CDC::OnCall(DcCall, std::span<const int>, std::string_view) {}

// Passes the arguments on as a view of the caller's initializer list. The view is valid only
// during OnCall, so an override that keeps the arguments must copy them.
void CDC::Notify(DcCall call, std::initializer_list<int> args, std::string_view text)
{
    // Set before OnCall, so an override already sees HasDrawn true. It records that a drawing call
    // was made, even when there is no surface or the figure turns out empty.
    m_drawn = m_drawn || IsDrawingCall(call);
    OnCall(call, std::span<const int>(args.begin(), args.size()), text);
}

// Brings the painter in line with the context's state before each drawing call. Figures that paint
// their own pixels or choose a pen later ask for neither pen nor brush, but still need the clip
// and background set here.
CDC::Painter* CDC::Prepare(bool withPen, bool withBrush)
{
    if (!m_pPainter || !m_pPainter->painter.isActive()) {
        return nullptr;
    }
    QPainter& painter = m_pPainter->painter;
    painter.setPen(withPen ? ToQPen(m_pen) : QPen(Qt::NoPen));
    painter.setBrush(withBrush ? QBrush(ToQColor(m_brush.GetColour())) : QBrush(Qt::NoBrush));
    // The gaps of a dotted pen take the background colour in opaque mode.
    painter.setBackgroundMode(m_bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    painter.setBackground(QBrush(ToQColor(m_bkColour)));
    // The stored clip replaces the painter's clip on each call, so it also holds after the surface
    // has changed. Disjoint limits leave an inverted rectangle: [0, 10) with [20, 30) gives left
    // 20 and right 10, and the width of -10 is raised to 0.
    if (m_clip) {
        const CRect visible = ClampedRect(*m_clip, m_pPainter->Visible().size());
        painter.setClipRect(
            QRect(visible.left, visible.top, std::max(0, visible.Width()), std::max(0, visible.Height())));
    } else if (painter.hasClipping()) {
        painter.setClipping(false);
    }
    return m_pPainter.get();
}

// Drawing uses m_pen. The pointer is kept only to be returned by the next selection, and a refused
// pen changes nothing and is not reported.
CPen* CDC::SelectObject(CPen* pPen)
{
    if (pPen == nullptr || !pPen->IsCreated()) {
        return nullptr;
    }
    CPen* previous = m_pSelectedPen;
    m_pSelectedPen = pPen;
    m_pen = *pPen;
    Notify(DcCall::SelectPen, {m_pen.GetStyle(), m_pen.GetWidth(), static_cast<int>(m_pen.GetColour())});
    return previous;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    if (pBrush == nullptr || !pBrush->IsCreated()) {
        return nullptr;
    }
    CBrush* previous = m_pSelectedBrush;
    m_pSelectedBrush = pBrush;
    m_brush = *pBrush;
    Notify(DcCall::SelectBrush, {static_cast<int>(m_brush.GetColour())});
    return previous;
}

CFont* CDC::SelectObject(CFont* pFont)
{
    if (pFont == nullptr || !pFont->IsCreated()) {
        return nullptr;
    }
    CFont* previous = m_pSelectedFont;
    m_pSelectedFont = pFont;
    m_font = *pFont;
    if (m_pPainter) {
        m_pPainter->painter.setFont(m_font.ToQFont());
    }
    Notify(DcCall::SelectFont, {});
    return previous;
}

// Works only on a memory context. Null is returned for a refusal and also for the first successful
// selection, when no bitmap was selected before, so null alone does not mean failure.
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (!m_memory || (pBitmap != nullptr && !pBitmap->IsCreated())) {
        return nullptr;
    }
    CBitmap* previous = m_pSelectedBitmap;
    m_pSelectedBitmap = pBitmap;
    if (pBitmap == nullptr) {
        DetachSurface();
        Notify(DcCall::SelectBitmap, {0, 0});
        return previous;
    }
    AttachSurface(pBitmap->GetImage());
    Notify(DcCall::SelectBitmap, {m_pPainter->image->width(), m_pPainter->image->height()});
    return previous;
}

// Asks the pen, brush and font lookups in turn and hands the first match to the SelectObject for
// its kind, so a stock selection is reported like any other.
CGdiObject* CDC::SelectStockObject(int index)
{
    if (CPen* pPen = GetStockPen(index)) {
        return SelectObject(pPen);
    }
    if (CBrush* pBrush = GetStockBrush(index)) {
        return SelectObject(pBrush);
    }
    if (CFont* pFont = GetStockFont(index)) {
        return SelectObject(pFont);
    }
    return nullptr;
}

// Neither valid mode is 0, so 0 can only mean a refusal, which leaves the mode as it was and
// reports nothing.
int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    const int previous = m_bkMode;
    m_bkMode = mode;
    Notify(DcCall::SetBkMode, {mode});
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    const COLORREF previous = m_bkColour;
    m_bkColour = colour;
    Notify(DcCall::SetBkColor, {static_cast<int>(colour)});
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF previous = m_textColour;
    m_textColour = colour;
    Notify(DcCall::SetTextColor, {static_cast<int>(colour)});
    return previous;
}

void CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    Notify(DcCall::IntersectClipRect, {left, top, right, bottom});
    const CRect limit(left, top, right, bottom);
    if (!m_clip) {
        m_clip = limit;
        return;
    }
    // The larger left and top and the smaller right and bottom give the common part, so repeated
    // calls can only narrow the limit.
    m_clip = CRect(std::max(m_clip->left, limit.left), std::max(m_clip->top, limit.top),
                   std::min(m_clip->right, limit.right), std::min(m_clip->bottom, limit.bottom));
}

void CDC::RemoveClip()
{
    Notify(DcCall::RemoveClip, {});
    m_clip.reset();
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = m_position;
    m_position = {x, y};
    Notify(DcCall::MoveTo, {x, y});
    return previous;
}

BOOL CDC::LineTo(int x, int y)
{
    // The position moves before the checks below, so a chain of lines continues from the right
    // point even when there is no surface.
    const CPoint from = m_position;
    m_position = {x, y};
    Notify(DcCall::LineTo, {x, y});
    Painter* p = Prepare(true, false);
    // A line of no length draws nothing, since its only point is the end point that LineTo leaves
    // out.
    if (p == nullptr || from == m_position) {
        return TRUE;
    }
    const auto near = [](int v) { return v >= -kPixelLineLimit && v <= kPixelLineLimit; };
    // One-pixel lines with coordinates within the limit are walked pixel by pixel. Wider pens and
    // farther points go to Qt, with the pen that Prepare set.
    const bool pixelLine = m_pen.GetWidth() == 1 && near(from.x) && near(from.y) && near(x) && near(y);
    if (!pixelLine) {
        p->painter.drawLine(QPoint(from.x, from.y), QPoint(x, y));
        return TRUE;
    }
    const QColor penColour = ToQColor(m_pen.GetColour());
    const QColor gapColour = ToQColor(m_bkColour);
    const bool dotted = m_pen.GetStyle() == PS_DOT;
    const QRect surface = p->image->rect();
    PixelRuns runs(p->painter);
    ForEachLinePixel(from.x, from.y, x, y, [&](int px, int py, int index) {
        // Pixels off the surface are skipped, yet the index still counts them, so the dots keep
        // their phase when a line starts outside.
        if (!surface.contains(px, py)) {
            return;
        }
        // The dotted pen: three pixels on, three off.
        if (!dotted || index % 6 < 3) {
            runs.Add(px, py, penColour);
        } else if (m_bkMode == OPAQUE) {
            runs.Add(px, py, gapColour);
        }
    });
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    Notify(DcCall::Rectangle, {left, top, right, bottom});
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // An empty rectangle has been reported already and draws nothing.
    if (right == left || bottom == top) {
        return TRUE;
    }
    // The brush fills only the inside, so that the gaps of a dotted outline show what the
    // background mode says, as on the original platform.
    if (Painter* p = Prepare(false, false)) {
        // Measured before clamping, which can shrink a wide figure to one pixel: left -5 and right
        // 0 become -1 and 0, though the rectangle is five pixels wide.
        const bool thin = Span(left, right) == 1 || Span(top, bottom) == 1;
        const CRect r = ClampedRect(CRect(left, top, right, bottom), p->Visible().size());
        if (r.Width() > 2 && r.Height() > 2) {
            // The fill leaves a one-pixel border on every side and comes first, so the outline
            // lies on top of it. A rectangle from 0 to 10 is filled in columns 1 to 8.
            p->painter.fillRect(QRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2),
                                ToQColor(m_brush.GetColour()));
        }
        QPen outline = ToQPen(m_pen);
        if (thin) {
            // One pixel across: the outline is a single line, end point included.
            outline.setCapStyle(Qt::SquareCap);
            p->painter.setPen(outline);
            p->painter.drawLine(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
        } else {
            p->painter.setPen(outline);
            p->painter.drawRect(OutlineRect(r.left, r.top, r.right, r.bottom));
        }
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    Notify(DcCall::Ellipse, {left, top, right, bottom});
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // Anything less than two pixels across in either direction draws nothing, though the call
    // succeeds and has been reported.
    if (Span(left, right) < 2 || Span(top, bottom) < 2) {
        return TRUE;
    }
    if (Painter* p = Prepare(false, false)) {
        const EllipsePixels ellipse(left, top, right, bottom);
        const QColor penColour = ToQColor(m_pen.GetColour());
        const QColor brushColour = ToQColor(m_brush.GetColour());
        const int penWidth = m_pen.GetWidth();
        // The callback gives each pixel its colour. The outline is tested before the inside, so
        // the pen wins where both hold, and an empty answer leaves the pixel as it was.
        ellipse.Paint(p->painter, p->Visible(), [&](int x, int y) -> std::optional<QColor> {
            if (ellipse.OnOutline(x, y, penWidth)) {
                return penColour;
            }
            if (ellipse.Inside(x, y)) {
                return brushColour;
            }
            return std::nullopt;
        });
    }
    return TRUE;
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd)
{
    Notify(DcCall::Arc, {left, top, right, bottom, xStart, yStart, xEnd, yEnd});
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    if (Span(left, right) < 2 || Span(top, bottom) < 2) {
        return TRUE;
    }
    const EllipsePixels ellipse(left, top, right, bottom);
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double start = EllipsePixels::Normalised(RadialAngle(cx, cy, xStart, yStart));
    // The angle from the start radial to the end radial, brought into one turn so that arcs may
    // cross zero: a start of 350 and an end of 20 give a span of 30.
    double span = EllipsePixels::Normalised(RadialAngle(cx, cy, xEnd, yEnd) - start);
    // Equal radials make the whole ellipse.
    if (span == 0.0) {
        span = 360.0;
    }
    if (Painter* p = Prepare(false, false)) {
        const QColor penColour = ToQColor(m_pen.GetColour());
        const int penWidth = m_pen.GetWidth();
        ellipse.Paint(p->painter, p->Visible(), [&](int x, int y) -> std::optional<QColor> {
            // A pixel belongs to the arc when it lies on the outline and its angle, measured from
            // the start radial, is within the span. With a start of 350 and a span of 30, a pixel
            // at 5 is 15 along and is drawn.
            if (ellipse.OnOutline(x, y, penWidth) &&
                EllipsePixels::Normalised(ellipse.Angle(x, y) - start) <= span) {
                return penColour;
            }
            return std::nullopt;
        });
    }
    return TRUE;
}

BOOL CDC::FillRect(const CRect* rect, CBrush* pBrush)
{
    if (rect == nullptr || pBrush == nullptr || !pBrush->IsCreated()) {
        return FALSE;
    }
    Notify(DcCall::FillRect,
           {rect->left, rect->top, rect->right, rect->bottom, static_cast<int>(pBrush->GetColour())});
    // Unlike Rectangle, this does not swap reversed sides: such a rectangle is reported and the
    // call succeeds, but nothing is filled.
    if (Painter* p = Prepare(false, false);
        p != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
        const CRect r = ClampedRect(*rect, p->Visible().size());
        p->painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(pBrush->GetColour()));
    }
    return TRUE;
}

// With a surface, the painter's own font and device are used, so that the measurement matches what
// TextOut draws there. Otherwise the selected font is measured without a device.
CSize CDC::GetTextExtentPoint(std::string_view text) const
{
    if (m_pPainter && m_pPainter->painter.isActive()) {
        return MeasureText(m_pPainter->painter.font(), m_pPainter->painter.device(), text);
    }
    return MeasureText(m_font.ToQFont(), nullptr, text);
}

BOOL CDC::TextOut(int x, int y, std::string_view text)
{
    Notify(DcCall::TextOut, {x, y}, text);
    if (Painter* p = Prepare(false, false)) {
        DrawText(*p, x, y, text);
    }
    return TRUE;
}

// Shared by TextOut and ExtTextOut, which have already called Prepare. It sets the pen itself,
// because they ask Prepare for none and Qt draws text with the pen.
void CDC::DrawText(Painter& p, int x, int y, std::string_view text) const
{
    const QString string = ToQString(text);
    const QFontMetrics metrics = p.painter.fontMetrics();
    const int width = metrics.horizontalAdvance(string);
    const QRect visible = p.Visible();
    // Text wholly off the surface is skipped. The sums are widened because x or y near the int
    // limit plus the size of the text could overflow.
    if (x > visible.right() || y > visible.bottom() || static_cast<long long>(x) + width <= 0 ||
        static_cast<long long>(y) + metrics.height() <= 0) {
        return;
    }
    if (m_bkMode == OPAQUE) {
        p.painter.fillRect(QRect(x, y, width, metrics.height()), ToQColor(m_bkColour));
    }
    p.painter.setPen(ToQColor(m_textColour));
    // The cell's top at y, where Qt puts the baseline.
    p.painter.drawText(QPoint(x, y + metrics.ascent()), string);
}

// The order is background, clip, text. In opaque mode DrawText also fills the text's own cell, and
// ETO_CLIPPED confines that fill to the rectangle as well.
BOOL CDC::ExtTextOut(int x, int y, UINT options, const CRect* rect, std::string_view text)
{
    if (rect == nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
        return FALSE;
    }
    const CRect box = rect != nullptr ? *rect : CRect();
    Notify(DcCall::ExtTextOut, {x, y, static_cast<int>(options), box.left, box.top, box.right, box.bottom},
           text);
    Painter* p = Prepare(false, false);
    if (p == nullptr) {
        return TRUE;
    }
    const CRect visible = ClampedRect(box, p->Visible().size());
    const QRect qbox(visible.left, visible.top, visible.Width(), visible.Height());
    // Saved so that the clip for this text ends with the call.
    p->painter.save();
    if ((options & ETO_OPAQUE) != 0) {
        p->painter.fillRect(qbox, ToQColor(m_bkColour));
    }
    if ((options & ETO_CLIPPED) != 0) {
        // Intersected rather than replaced, so that a limit from IntersectClipRect, which Prepare
        // has applied, still holds.
        p->painter.setClipRect(qbox, Qt::IntersectClip);
    }
    DrawText(*p, x, y, text);
    p->painter.restore();
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* pSource, int xSource, int ySource,
                 std::uint32_t rop)
{
    if (pSource == nullptr || rop != SRCCOPY) {
        return FALSE;
    }
    Notify(DcCall::BitBlt, {x, y, width, height, xSource, ySource});
    Painter* p = Prepare(false, false);
    const Painter* source = pSource->m_pPainter.get();
    if (p == nullptr || source == nullptr || width <= 0 || height <= 0) {
        return TRUE;
    }
    // Only what the source has is copied; the rest of the target stays as it was.
    const QRect sourceArea = source->Visible();
    // The wanted area is cut to the source surface. For xSource -5, width 20 and a source 10 wide,
    // left is 0 and right is 10. QRect's right() is the last column inside, hence the + 1.
    const long long left = std::max<long long>(xSource, sourceArea.left());
    const long long top = std::max<long long>(ySource, sourceArea.top());
    const long long right =
        std::min<long long>(static_cast<long long>(xSource) + width, sourceArea.right() + 1);
    const long long bottom =
        std::min<long long>(static_cast<long long>(ySource) + height, sourceArea.bottom() + 1);
    if (left >= right || top >= bottom) {
        return TRUE;
    }
    const QRect available(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                          static_cast<int>(bottom - top));
    // The target moves by as much as was cut off on the left and top: with xSource -5 and left 0,
    // the copy starts at x + 5.
    const long long targetX = static_cast<long long>(x) + (left - xSource);
    const long long targetY = static_cast<long long>(y) + (top - ySource);
    const QRect target = p->Visible();
    // Beyond skipping a copy that cannot show, this keeps the target position within int range for
    // the casts below.
    if (targetX > target.right() || targetY > target.bottom() || targetX + available.width() <= 0 ||
        targetY + available.height() <= 0) {
        return TRUE;
    }
    // The part is copied out first, so source and target may be the same surface with overlapping
    // areas.
    const QImage part = source->image->copy(available);
    p->painter.save();
    // Source mode replaces the target pixels, alpha included, instead of blending. Prepare does
    // not reset the mode, so the save and restore around it keep later drawing normal.
    p->painter.setCompositionMode(QPainter::CompositionMode_Source);
    p->painter.drawImage(QPoint(static_cast<int>(targetX), static_cast<int>(targetY)), part);
    p->painter.restore();
    return TRUE;
}

// Reads the image directly, so the clip has no effect, and the pixel's alpha is dropped.
COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_pPainter || !m_pPainter->image->valid(x, y)) {
        return CLR_INVALID;
    }
    const QRgb pixel = m_pPainter->image->pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}
