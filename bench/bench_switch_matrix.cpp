// The switch matrix's paints: the full paint of the whole item and the incremental paint that a
// click brings, each into a recording context (the drawing calls, counted) and into a picture
// (the pixels as well).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <type_traits>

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

BENCHMARK(BM_FullPaintRecorded);
BENCHMARK(BM_FullPaintRendered);
BENCHMARK(BM_ClosingClickRecorded);
BENCHMARK(BM_ClosingClickRendered);
BENCHMARK(BM_OpeningClickRecorded);
BENCHMARK(BM_OpeningClickRendered);
BENCHMARK(BM_AnyClickRecorded);

}  // namespace
