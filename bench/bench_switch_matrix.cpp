// The switch matrix's paints: the full paint of the whole item and the incremental paint that a
// click brings, each into a recording context (the drawing calls, counted) and into a picture
// (the pixels as well), and each against the same figures drawn with plain QPainter in the same
// run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "controls/SwitchMatrix.h"
#include "framework/Styles.h"
#include "framework/testing/ImageDC.h"
#include "framework/testing/RecordingDC.h"
#include "resources/Resource.h"

namespace {

constexpr int kWidth = 232;
constexpr int kHeight = 184;

const LabelEntries kLabels = {"Col 0", "Col 1", "Col 2", "Col 3", "Row 0", "Row 1", "Row 2", "Row 3"};

// The panel's matrix at its size, labelled, with a few relays closed in two groups.
std::unique_ptr<CSwitchMatrix> MakeMatrix()
{
    auto matrix = std::make_unique<CSwitchMatrix>();
    matrix->Create("Button0", BS_OWNERDRAW, CRect(0, 0, kWidth, kHeight), nullptr, IDC_MATRIX);
    matrix->SetLabels(kLabels);
    matrix->SetCrosspoint(1, 0, 0);
    matrix->SetCrosspoint(1, 1, 3);
    matrix->SetCrosspoint(1, 3, 3);
    return matrix;
}

void Paint(CSwitchMatrix& matrix, CDC& dc, UINT action)
{
    DRAWITEMSTRUCT drawItem;
    drawItem.itemAction = action;
    drawItem.itemState = action == ODA_SELECT ? ODS_FOCUS : 0;
    drawItem.pWndItem = &matrix;
    drawItem.pDC = &dc;
    matrix.GetClientRect(&drawItem.rcItem);
    matrix.DrawItem(&drawItem);
}

template <class Context>
std::unique_ptr<Context> MakeContext();
template <>
std::unique_ptr<CRecordingDC> MakeContext<CRecordingDC>()
{
    return std::make_unique<CRecordingDC>(6, 13);
}
template <>
std::unique_ptr<CImageDC> MakeContext<CImageDC>()
{
    return std::make_unique<CImageDC>(kWidth, kHeight);
}

template <class Context>
void BM_FullPaint(benchmark::State& state)
{
    const auto matrix = MakeMatrix();
    const auto dc = MakeContext<Context>();
    for (auto _ : state) {
        if constexpr (std::is_same_v<Context, CRecordingDC>) {
            dc->Clear();
        }
        Paint(*matrix, *dc, ODA_DRAWENTIRE);
    }
    if constexpr (std::is_same_v<Context, CRecordingDC>) {
        state.counters["calls"] = dc->DrawingCallCount();
    }
}

// One click on crosspoint (2, 1): `closing` from open to closed, else back to open.
template <class Context>
void BM_ClickPaint(benchmark::State& state, bool closing)
{
    const auto matrix = MakeMatrix();
    const auto dc = MakeContext<Context>();
    for (auto _ : state) {
        state.PauseTiming();
        matrix->SetCrosspoint(closing ? 0 : 1, 2, 1);
        Paint(*matrix, *dc, ODA_DRAWENTIRE);
        matrix->SetCrosspoint(closing ? 1 : 0, 2, 1);
        if constexpr (std::is_same_v<Context, CRecordingDC>) {
            dc->Clear();
        }
        state.ResumeTiming();
        Paint(*matrix, *dc, ODA_SELECT);
    }
    if constexpr (std::is_same_v<Context, CRecordingDC>) {
        state.counters["calls"] = dc->DrawingCallCount();
    }
}

// Every click from 256 relay states spread over all crosspoints (rows 2 and 3 as the index, rows 0
// and 1 as an odd multiple of it): the mean and the largest number of drawing calls of a click's
// paint.
void BM_AnyClickRecorded(benchmark::State& state)
{
    const auto matrix = MakeMatrix();
    CRecordingDC dc(6, 13);
    long long total = 0;
    int largest = 0;
    int clicks = 0;
    for (auto _ : state) {
        total = 0;
        largest = 0;
        clicks = 0;
        for (int spread = 0; spread < 256; ++spread) {
            const int states = (spread << 8) | ((spread * 157) & 0xFF);
            for (int click = 0; click < 16; ++click) {
                for (int i = 0; i < 16; ++i) {
                    matrix->SetCrosspoint((states >> i) & 1, i / 4, i % 4);
                }
                Paint(*matrix, dc, ODA_DRAWENTIRE);
                matrix->SetCrosspoint(((states >> click) & 1) ^ 1, click / 4, click % 4);
                dc.Clear();
                Paint(*matrix, dc, ODA_SELECT);
                total += dc.DrawingCallCount();
                largest = std::max(largest, dc.DrawingCallCount());
                ++clicks;
            }
        }
    }
    state.counters["calls_mean"] = static_cast<double>(total) / clicks;
    state.counters["calls_max"] = largest;
}

void BM_FullPaintRecorded(benchmark::State& state)
{
    BM_FullPaint<CRecordingDC>(state);
}
void BM_FullPaintRendered(benchmark::State& state)
{
    BM_FullPaint<CImageDC>(state);
}
void BM_ClosingClickRecorded(benchmark::State& state)
{
    BM_ClickPaint<CRecordingDC>(state, true);
}
void BM_ClosingClickRendered(benchmark::State& state)
{
    BM_ClickPaint<CImageDC>(state, true);
}
void BM_OpeningClickRecorded(benchmark::State& state)
{
    BM_ClickPaint<CRecordingDC>(state, false);
}
void BM_OpeningClickRendered(benchmark::State& state)
{
    BM_ClickPaint<CImageDC>(state, false);
}

// A picture context that also keeps every call it takes, with the state the call draws with: the
// figures that the plain QPainter reference draws again.
struct Figure {
    DcCall call;
    std::vector<int> args;
    std::string text;
    CPen pen;
    CBrush brush;
    int bkMode;
    COLORREF bkColour;
    COLORREF textColour;
};

class CFigureDC : public CImageDC {
public:
    CFigureDC() : CImageDC(kWidth, kHeight) {}
    std::vector<Figure> figures;

protected:
    void OnCall(DcCall call, std::span<const int> args, std::string_view text) override
    {
        figures.push_back({call,
                           {args.begin(), args.end()},
                           std::string(text),
                           GetCurrentPenState(),
                           GetCurrentBrushState(),
                           GetBkMode(),
                           GetBkColor(),
                           GetTextColor()});
    }
};

QColor Colour(COLORREF colour)
{
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// A painter on `image` in the font that the matrix's context measures and draws text in, the
// application's font in bold, as the stock system font is. Made once, as the picture context
// keeps its own painter from one paint to the next.
struct PlainPainter {
    explicit PlainPainter(QImage& image) : painter(&image), metrics(BoldFont())
    {
        painter.setFont(BoldFont());
    }
    static QFont BoldFont()
    {
        QFont font = QApplication::font();
        font.setBold(true);
        return font;
    }
    QPainter painter;
    QFontMetrics metrics;
};

// The figures drawn as a program would draw them with QPainter alone: a pen and a brush made per
// figure, Qt's own lines, rectangles, ellipses, fills, clips and text.
void DrawWithPlainPainter(PlainPainter& plain, const std::vector<Figure>& figures)
{
    QPainter& painter = plain.painter;
    const QFontMetrics& metrics = plain.metrics;
    QPoint position;
    for (const Figure& f : figures) {
        const std::vector<int>& a = f.args;
        QPen pen(Colour(f.pen.GetColour()), f.pen.GetWidth());
        // A pen whose width is in pixels: QPainter's fast path for lines and outlines.
        pen.setCosmetic(true);
        if (f.pen.GetStyle() == PS_DOT) {
            pen.setDashPattern({3.0, 3.0});
        }
        pen.setCapStyle(f.pen.GetWidth() == 1 ? Qt::FlatCap : Qt::RoundCap);
        painter.setBackgroundMode(f.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        painter.setBackground(Colour(f.bkColour));
        switch (f.call) {
            case DcCall::MoveTo:
                position = QPoint(a[0], a[1]);
                break;
            case DcCall::LineTo:
                painter.setPen(pen);
                painter.drawLine(position, QPoint(a[0], a[1]));
                position = QPoint(a[0], a[1]);
                break;
            case DcCall::Rectangle:
                painter.setPen(pen);
                painter.setBrush(Colour(f.brush.GetColour()));
                painter.drawRect(a[0], a[1], a[2] - a[0] - 1, a[3] - a[1] - 1);
                break;
            case DcCall::Ellipse:
                painter.setPen(pen);
                painter.setBrush(Colour(f.brush.GetColour()));
                painter.drawEllipse(a[0], a[1], a[2] - a[0] - 1, a[3] - a[1] - 1);
                break;
            case DcCall::FillRect:
                painter.fillRect(a[0], a[1], a[2] - a[0], a[3] - a[1], Colour(static_cast<COLORREF>(a[4])));
                break;
            case DcCall::TextOut: {
                const QString text =
                    QString::fromLatin1(f.text.data(), static_cast<qsizetype>(f.text.size()));
                if (f.bkMode == OPAQUE) {
                    painter.fillRect(a[0], a[1], metrics.horizontalAdvance(text), metrics.height(),
                                     Colour(f.bkColour));
                }
                painter.setPen(Colour(f.textColour));
                painter.drawText(a[0], a[1] + metrics.ascent(), text);
                break;
            }
            case DcCall::IntersectClipRect:
                painter.setClipRect(a[0], a[1], a[2] - a[0], a[3] - a[1], Qt::IntersectClip);
                break;
            case DcCall::RemoveClip:
                painter.setClipping(false);
                break;
            default:
                break;
        }
    }
}

// The processor time of this thread: the machine's other work does not count, as it does in
// elapsed time.
struct ThreadClock {
    static std::chrono::nanoseconds now()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }
};

int DifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

QImage& ImageOf(CImageDC& dc)
{
    CBitmap* pBitmap = dc.SelectObject(static_cast<CBitmap*>(nullptr));
    QImage& image = *pBitmap->GetImage();
    dc.SelectObject(pBitmap);
    return image;
}

// Reports the paint's processor time, the plain QPainter reference's and their ratio, both
// measured in every iteration, and how many pixels the two pictures differ in (the rasterisers' own ellipses
// and dotted lines).
void ReportAgainstPlain(benchmark::State& state, std::chrono::nanoseconds paint,
                        std::chrono::nanoseconds plain, int differing)
{
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["paint_ns"] = static_cast<double>(paint.count()) / iterations;
    state.counters["plain_ns"] = static_cast<double>(plain.count()) / iterations;
    state.counters["ratio"] = static_cast<double>(paint.count()) / static_cast<double>(plain.count());
    state.counters["differing_pixels"] = differing;
}

// The full paint, then the same figures drawn with QPainter onto a fresh picture, in turn.
void BM_FullPaintAgainstPlainPainter(benchmark::State& state)
{
    const auto matrix = MakeMatrix();
    CFigureDC recorded;
    Paint(*matrix, recorded, ODA_DRAWENTIRE);
    const std::vector<Figure> figures = recorded.figures;
    QImage plain(kWidth, kHeight, QImage::Format_RGB32);
    PlainPainter plainPainter(plain);
    CImageDC dc(kWidth, kHeight);
    std::chrono::nanoseconds paintTime{};
    std::chrono::nanoseconds plainTime{};
    using Clock = ThreadClock;
    for (auto _ : state) {
        const auto start = Clock::now();
        Paint(*matrix, dc, ODA_DRAWENTIRE);
        const auto painted = Clock::now();
        plainPainter.painter.fillRect(plain.rect(), Qt::white);
        DrawWithPlainPainter(plainPainter, figures);
        const auto drawn = Clock::now();
        paintTime += painted - start;
        plainTime += drawn - painted;
    }
    ReportAgainstPlain(state, paintTime, plainTime, DifferingPixels(ImageOf(dc), plain));
}

// One click's paint, then the figures of that paint drawn with QPainter over the full picture.
void BM_ClickPaintAgainstPlainPainter(benchmark::State& state, bool closing)
{
    const auto matrix = MakeMatrix();
    CFigureDC recorded;
    matrix->SetCrosspoint(closing ? 0 : 1, 2, 1);
    Paint(*matrix, recorded, ODA_DRAWENTIRE);
    QImage plain = ImageOf(recorded).copy();
    recorded.figures.clear();
    matrix->SetCrosspoint(closing ? 1 : 0, 2, 1);
    Paint(*matrix, recorded, ODA_SELECT);
    const std::vector<Figure> figures = recorded.figures;
    PlainPainter plainPainter(plain);
    CImageDC dc(kWidth, kHeight);
    std::chrono::nanoseconds paintTime{};
    std::chrono::nanoseconds plainTime{};
    using Clock = ThreadClock;
    for (auto _ : state) {
        state.PauseTiming();
        matrix->SetCrosspoint(closing ? 0 : 1, 2, 1);
        Paint(*matrix, dc, ODA_DRAWENTIRE);
        matrix->SetCrosspoint(closing ? 1 : 0, 2, 1);
        state.ResumeTiming();
        const auto start = Clock::now();
        Paint(*matrix, dc, ODA_SELECT);
        const auto painted = Clock::now();
        DrawWithPlainPainter(plainPainter, figures);
        const auto drawn = Clock::now();
        paintTime += painted - start;
        plainTime += drawn - painted;
    }
    ReportAgainstPlain(state, paintTime, plainTime, DifferingPixels(ImageOf(dc), plain));
}

BENCHMARK(BM_FullPaintRecorded);
BENCHMARK(BM_FullPaintRendered);
BENCHMARK(BM_ClosingClickRecorded);
BENCHMARK(BM_ClosingClickRendered);
BENCHMARK(BM_OpeningClickRecorded);
BENCHMARK(BM_OpeningClickRendered);
BENCHMARK(BM_AnyClickRecorded);
BENCHMARK(BM_FullPaintAgainstPlainPainter);
BENCHMARK_CAPTURE(BM_ClickPaintAgainstPlainPainter, Closing, true);
BENCHMARK_CAPTURE(BM_ClickPaintAgainstPlainPainter, Opening, false);

}  // namespace
