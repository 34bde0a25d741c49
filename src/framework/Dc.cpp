#include "framework/Dc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "framework/Bitmap.h"

namespace {

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

QString ToQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QPen ToQPen(const CPen& pen)
{
    QPen qpen(ToQColor(pen.GetColour()));
    qpen.setWidth(pen.GetWidth());
    qpen.setCosmetic(true);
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
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

// The counter-clockwise angle, in degrees, of the radial from the centre through a point.
double RadialAngle(double cx, double cy, double x, double y)
{
    return std::atan2(-(y - cy), x - cx) * 180.0 / std::numbers::pi;
}

// The distance from `from` to `to`, which need not fit an int.
long long Span(int from, int to)
{
    return static_cast<long long>(to) - from;
}

// What of a figure can show lies within the surface; coordinates beyond it are brought to just
// outside it, which changes no visible pixel of a rectangle and keeps every width representable.
int Clamp(int value, int extent)
{
    return std::clamp(value, -1, extent + 1);
}

CRect ClampedRect(const CRect& rect, const QSize& surface)
{
    return CRect(Clamp(rect.left, surface.width()), Clamp(rect.top, surface.height()),
                 Clamp(rect.right, surface.width()), Clamp(rect.bottom, surface.height()));
}

// Paints single pixels, merged into runs along a row or a column.
class PixelRuns {
public:
    explicit PixelRuns(QPainter& painter) : m_painter(painter) {}
    ~PixelRuns() { Flush(); }
    PixelRuns(const PixelRuns&) = delete;
    PixelRuns& operator=(const PixelRuns&) = delete;

    void Add(int x, int y, const QColor& colour)
    {
        if (m_length > 0 && colour == m_colour) {
            if (y == m_y && x == m_x + m_length && m_dx == 1) {
                ++m_length;
                return;
            }
            if (x == m_x && y == m_y + m_length && m_dx == 0) {
                ++m_length;
                return;
            }
            if (m_length == 1 && (y == m_y || x == m_x) && (x == m_x + 1 || y == m_y + 1)) {
                m_dx = x == m_x + 1 ? 1 : 0;
                ++m_length;
                return;
            }
        }
        Flush();
        m_x = x;
        m_y = y;
        m_length = 1;
        m_dx = 1;
        m_colour = colour;
    }

private:
    void Flush()
    {
        if (m_length > 0) {
            m_painter.fillRect(m_dx == 1 ? QRect(m_x, m_y, m_length, 1) : QRect(m_x, m_y, 1, m_length),
                               m_colour);
        }
        m_length = 0;
    }

    QPainter& m_painter;
    int m_x = 0;
    int m_y = 0;
    int m_length = 0;
    int m_dx = 1;  // 1: the run goes along a row, 0: down a column
    QColor m_colour;
};

// One-pixel lines are drawn pixel by pixel within this range, so that the start point is drawn
// and the end point left out whatever the direction; Qt's own lines leave out one end by its
// own rule.
constexpr int kPixelLineLimit = 1 << 20;

// Visits the pixels of the line from (x0, y0) to (x1, y1), its end point left out, with each
// pixel's index along the line.
template <class Visit>
void ForEachLinePixel(int x0, int y0, int x1, int y1, Visit visit)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (int index = 0; x0 != x1 || y0 != y1; ++index) {
        visit(x0, y0, index);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// The pixels of the ellipse inscribed in [left, right) x [top, bottom): a pixel belongs to it when
// its centre lies inside, and to its outline when it also has a pixel outside within the pen's
// width across or down. Qt's own ellipses can miss the last row or column of the box.
class EllipsePixels {
public:
    EllipsePixels(int left, int top, int right, int bottom)
        : m_left(left),
          m_top(top),
          m_right(right),
          m_bottom(bottom),
          m_cx((double(left) + right) / 2.0),
          m_cy((double(top) + bottom) / 2.0),
          m_a((double(right) - left) / 2.0),
          m_b((double(bottom) - top) / 2.0)
    {
    }

    bool Inside(int x, int y) const
    {
        if (x < m_left || x >= m_right || y < m_top || y >= m_bottom) {
            return false;
        }
        const double dx = (x + 0.5 - m_cx) / m_a;
        const double dy = (y + 0.5 - m_cy) / m_b;
        return dx * dx + dy * dy <= 1.0;
    }

    bool OnOutline(int x, int y, int penWidth) const
    {
        if (!Inside(x, y)) {
            return false;
        }
        for (int k = 1; k <= penWidth; ++k) {
            if (!Inside(x - k, y) || !Inside(x + k, y) || !Inside(x, y - k) || !Inside(x, y + k)) {
                return true;
            }
        }
        return false;
    }

    // The counter-clockwise angle, in degrees from 0 to 360, of the radial through a pixel's centre.
    double Angle(int x, int y) const { return Normalised(RadialAngle(m_cx, m_cy, x + 0.5, y + 0.5)); }

    static double Normalised(double degrees)
    {
        const double angle = std::fmod(degrees, 360.0);
        return angle < 0.0 ? angle + 360.0 : angle;
    }

    // Paints the part of the box within `visible` row by row, in runs of one colour; `colourOf`
    // gives a pixel's colour or none.
    template <class ColourOf>
    void Paint(QPainter& painter, const QRect& visible, ColourOf colourOf) const
    {
        const int left = std::max(m_left, visible.left());
        const int right = std::min(m_right, visible.right() + 1);
        const int bottom = std::min(m_bottom, visible.bottom() + 1);
        for (int y = std::max(m_top, visible.top()); y < bottom; ++y) {
            int runStart = left;
            std::optional<QColor> runColour;
            for (int x = left; x <= right; ++x) {
                const std::optional<QColor> colour = x < right ? colourOf(x, y) : std::nullopt;
                if (colour != runColour) {
                    if (runColour) {
                        painter.fillRect(QRect(runStart, y, x - runStart, 1), *runColour);
                    }
                    runStart = x;
                    runColour = colour;
                }
            }
        }
    }

private:
    int m_left, m_top, m_right, m_bottom;
    double m_cx, m_cy, m_a, m_b;
};

}  // namespace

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

CDC::CDC()
    : m_pen(*GetStockPen(BLACK_PEN)),
      m_brush(*GetStockBrush(WHITE_BRUSH)),
      m_font(*GetStockFont(SYSTEM_FONT)),
      m_pSelectedPen(GetStockPen(BLACK_PEN)),
      m_pSelectedBrush(GetStockBrush(WHITE_BRUSH)),
      m_pSelectedFont(GetStockFont(SYSTEM_FONT))
{
}

CDC::~CDC() = default;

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
    QImage* surface = image.get();
    StartPainter(surface, std::move(image));
}

void CDC::AttachSurface(QImage* image)
{
    StartPainter(image, nullptr);
}

void CDC::StartPainter(QImage* surface, std::shared_ptr<QImage> share)
{
    m_pPainter.reset();
    if (surface != nullptr) {
        m_pPainter = std::make_unique<Painter>(surface, std::move(share));
        m_pPainter->painter.setFont(m_font.ToQFont());
    }
}

void CDC::DetachSurface()
{
    m_pPainter.reset();
}

void CDC::OnCall(DcCall, std::span<const int>, std::string_view) {}

void CDC::Notify(DcCall call, std::initializer_list<int> args, std::string_view text)
{
    OnCall(call, std::span<const int>(args.begin(), args.size()), text);
}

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
    if (m_clip) {
        const CRect visible = ClampedRect(*m_clip, m_pPainter->Visible().size());
        painter.setClipRect(
            QRect(visible.left, visible.top, std::max(0, visible.Width()), std::max(0, visible.Height())));
    } else if (painter.hasClipping()) {
        painter.setClipping(false);
    }
    return m_pPainter.get();
}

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
    const CPoint from = m_position;
    m_position = {x, y};
    Notify(DcCall::LineTo, {x, y});
    Painter* p = Prepare(true, false);
    if (p == nullptr || from == m_position) {
        return TRUE;
    }
    const auto near = [](int v) { return v >= -kPixelLineLimit && v <= kPixelLineLimit; };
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
    if (right == left || bottom == top) {
        return TRUE;
    }
    // The brush fills only the inside, so that the gaps of a dotted outline show what the
    // background mode says, as on the original platform.
    if (Painter* p = Prepare(false, false)) {
        const bool thin = Span(left, right) == 1 || Span(top, bottom) == 1;
        const CRect r = ClampedRect(CRect(left, top, right, bottom), p->Visible().size());
        if (r.Width() > 2 && r.Height() > 2) {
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
    if (Span(left, right) < 2 || Span(top, bottom) < 2) {
        return TRUE;
    }
    if (Painter* p = Prepare(false, false)) {
        const EllipsePixels ellipse(left, top, right, bottom);
        const QColor penColour = ToQColor(m_pen.GetColour());
        const QColor brushColour = ToQColor(m_brush.GetColour());
        const int penWidth = m_pen.GetWidth();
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
    double span = EllipsePixels::Normalised(RadialAngle(cx, cy, xEnd, yEnd) - start);
    // Equal radials make the whole ellipse.
    if (span == 0.0) {
        span = 360.0;
    }
    if (Painter* p = Prepare(false, false)) {
        const QColor penColour = ToQColor(m_pen.GetColour());
        const int penWidth = m_pen.GetWidth();
        ellipse.Paint(p->painter, p->Visible(), [&](int x, int y) -> std::optional<QColor> {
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
    if (Painter* p = Prepare(false, false);
        p != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
        const CRect r = ClampedRect(*rect, p->Visible().size());
        p->painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(pBrush->GetColour()));
    }
    return TRUE;
}

CSize CDC::GetTextExtentPoint(std::string_view text) const
{
    const QString string = ToQString(text);
    if (m_pPainter && m_pPainter->painter.isActive()) {
        const QFontMetrics metrics = m_pPainter->painter.fontMetrics();
        return {metrics.horizontalAdvance(string), metrics.height()};
    }
    const QFontMetrics metrics(m_font.ToQFont());
    return {metrics.horizontalAdvance(string), metrics.height()};
}

BOOL CDC::TextOut(int x, int y, std::string_view text)
{
    Notify(DcCall::TextOut, {x, y}, text);
    if (Painter* p = Prepare(false, false)) {
        DrawText(*p, x, y, text);
    }
    return TRUE;
}

void CDC::DrawText(Painter& p, int x, int y, std::string_view text) const
{
    const QString string = ToQString(text);
    const QFontMetrics metrics = p.painter.fontMetrics();
    const int width = metrics.horizontalAdvance(string);
    const QRect visible = p.Visible();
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
    p->painter.save();
    if ((options & ETO_OPAQUE) != 0) {
        p->painter.fillRect(qbox, ToQColor(m_bkColour));
    }
    if ((options & ETO_CLIPPED) != 0) {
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
    const long long targetX = static_cast<long long>(x) + (left - xSource);
    const long long targetY = static_cast<long long>(y) + (top - ySource);
    const QRect target = p->Visible();
    if (targetX > target.right() || targetY > target.bottom() || targetX + available.width() <= 0 ||
        targetY + available.height() <= 0) {
        return TRUE;
    }
    const QImage part = source->image->copy(available);
    p->painter.save();
    p->painter.setCompositionMode(QPainter::CompositionMode_Source);
    p->painter.drawImage(QPoint(static_cast<int>(targetX), static_cast<int>(targetY)), part);
    p->painter.restore();
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_pPainter || !m_pPainter->image->valid(x, y)) {
        return CLR_INVALID;
    }
    const QRgb pixel = m_pPainter->image->pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}
