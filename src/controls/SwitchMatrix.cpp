#include "controls/SwitchMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "app/SfpApp.h"
#include "controls/Edge.h"
#include "controls/PanelColour.h"
#include "controls/Truncate.h"
#include "core/Exceptions.h"
#include "framework/Brush.h"
#include "framework/Dc.h"
#include "framework/Pen.h"
#include "framework/Resources.h"
#include "framework/WaitCursor.h"
#include "instrument/ReportInstrumentError.h"
#include "panel/Pan1Obj.h"
#include "panel/SFPObject.h"
#include "resources/Resource.h"

namespace {

constexpr int kLines = CSwitchMatrix::kLines;
constexpr int kGroupCount = kLines + 1;

bool RowHasClosed(const int states[kLines][kLines], int row)
{
    return std::any_of(states[row], states[row] + kLines, [](int state) { return state != 0; });
}

bool ColumnHasClosed(const int states[kLines][kLines], int column)
{
    for (int row = 0; row < kLines; ++row) {
        if (states[row][column] != 0) {
            return true;
        }
    }
    return false;
}

// The line or column index that `offset` from the first centre falls on, with `pitch` between
// centres and `tolerance` on either side of a centre; -1 when it falls on none. A pitch of zero
// (no paint yet) hits nothing, and the index is converted only where it is representable.
int HitIndex(double offset, double pitch, double tolerance)
{
    if (pitch == 0.0 || !std::isfinite(pitch)) {
        return -1;
    }
    const double fraction = offset / pitch;
    const double rounded = fraction + 0.5;
    if (!(rounded > -1.0 && rounded < kLines + 1.0)) {
        return -1;
    }
    const int index = static_cast<int>(rounded);
    const double limit = tolerance / pitch;
    const double rest = fraction - index;
    if (!(-limit <= rest && rest <= limit)) {
        return -1;
    }
    return index >= 0 && index < kLines ? index : -1;
}

}  // namespace

const CRuntimeClass CSwitchMatrix::runtimeClass{"CSwitchMatrix", &CButton::runtimeClass};
const CRuntimeClass* CSwitchMatrix::GetRuntimeClass() const
{
    return &runtimeClass;
}

const MessageMapEntry CSwitchMatrix::messageEntries[] = {
    msgmap::LButtonUp<&CSwitchMatrix::OnLButtonUp>(),
    msgmap::LButtonDblClk<&CSwitchMatrix::OnLButtonDblClk>(),
};
const MessageMap CSwitchMatrix::messageMap{&CButton::messageMap, CSwitchMatrix::messageEntries};
const MessageMap* CSwitchMatrix::GetMessageMap() const
{
    return &messageMap;
}

CSwitchMatrix::CSwitchMatrix() = default;

CSwitchMatrix::~CSwitchMatrix() = default;

void CSwitchMatrix::SetCrosspoint(int state, int row, int column)
{
    m_crosspoint[row][column] = state;
}

void CSwitchMatrix::SetLabels(const LabelEntries& labels)
{
    for (int i = 0; i < kLabelCount; ++i) {
        m_label[i].assign(labels[i], strnlen(labels[i], kLabelSize));
    }
}

void CSwitchMatrix::DrawItem(DRAWITEMSTRUCT* pDrawItemStruct)
{
    const UINT action = pDrawItemStruct->itemAction;
    const UINT state = pDrawItemStruct->itemState;
    // The press shows nothing: the change is drawn once the release has been handled.
    if (action == ODA_SELECT && state == (ODS_SELECTED | ODS_FOCUS)) {
        return;
    }
    if (action == ODA_FOCUS) {
        return;
    }
    Paint(*pDrawItemStruct->pDC, action == ODA_DRAWENTIRE);
}

struct CSwitchMatrix::PaintState {
    PaintState(CDC& context, bool whole)
        : dc(context), full(whole), pOldBrush(context.SelectObject(GetStockBrush(LTGRAY_BRUSH)))
    {
    }
    ~PaintState() { dc.SelectObject(pOldBrush); }
    PaintState(const PaintState&) = delete;
    PaintState& operator=(const PaintState&) = delete;

    CDC& dc;
    const bool full;
    CPen linePen{PS_DOT, 1, RGB(0, 0, 0)};
    CBrush groupBrush[kGroupCount] = {
        CBrush(RGB(0, 0, 0)),     CBrush(RGB(255, 255, 0)), CBrush(RGB(0, 255, 255)),
        CBrush(RGB(255, 0, 255)), CBrush(RGB(0, 255, 0)),
    };
    CBrush* pOldBrush;
    // The groups the picture shows, -1 where an erase took a line's pixels away.
    int previousRowGroup[kLines] = {};
    int previousColumnGroup[kLines] = {};
    CRect rowLine[kLines];
    CRect columnLine[kLines];
};

void CSwitchMatrix::Paint(CDC& dc, bool full)
{
    CRect client;
    GetClientRect(&client);
    PaintState paint(dc, full);
    if (full) {
        DrawBackgroundAndFrame(dc, client);
    }
    CSize rowLabelExtent[kLines];
    MeasureGrid(dc, client, rowLabelExtent);
    ForgetGroups(paint);
    if (full) {
        DrawLabels(dc, client, rowLabelExtent);
    } else {
        EraseOpened(paint);
    }
    LayOutLines(paint);
    NumberGroups();
    DrawLines(paint);
    if (!full) {
        RedrawCrossingsOnTop(paint);
    }
    DrawCircles(paint);
    std::copy(&m_crosspoint[0][0], &m_crosspoint[0][0] + kLines * kLines, &m_drawn[0][0]);
}

void CSwitchMatrix::DrawBackgroundAndFrame(CDC& dc, const CRect& client) const
{
    CPen shadow(PS_SOLID, m_frameWidth, GetPanelColour(kPanelShadow));
    CPen highlight(PS_SOLID, m_frameWidth, GetPanelColour(kPanelHighlight));
    dc.Rectangle(client.left, client.top, client.right, client.bottom);
    // Shadow left and top, highlight right and bottom: a sunken frame.
    DrawEdge(dc, client, shadow, highlight);
}

void CSwitchMatrix::MeasureGrid(CDC& dc, const CRect& client, CSize rowLabelExtent[kLines])
{
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int w = m_frameWidth;
    int widestRowLabel = 0;
    for (int r = 0; r < kLines; ++r) {
        rowLabelExtent[r] = dc.GetTextExtentPoint(m_label[kLines + r]);
        widestRowLabel = std::max(widestRowLabel, rowLabelExtent[r].cx);
    }
    // The row labels and a margin to the left of the grid, the column labels in the top quarter;
    // across and down, five equal gaps around four circles fill the rest up to the frame.
    m_radius = 0.03 * (height - 2 * w);
    m_gridLeft = w + 0.025 * width + 3 + widestRowLabel;
    m_gridTop = 0.25 * height + w;
    m_rowGap = ((height - w) - m_gridTop - 8 * m_radius) * 0.2;
    m_columnGap = ((width - w) - m_gridLeft - 8 * m_radius) * 0.2;
}

void CSwitchMatrix::ForgetGroups(PaintState& paint)
{
    std::copy(m_rowGroup, m_rowGroup + kLines, paint.previousRowGroup);
    std::copy(m_columnGroup, m_columnGroup + kLines, paint.previousColumnGroup);
    std::fill(m_rowGroup, m_rowGroup + kLines, 0);
    std::fill(m_columnGroup, m_columnGroup + kLines, 0);
}

void CSwitchMatrix::DrawLabels(CDC& dc, const CRect& client, const CSize rowLabelExtent[kLines]) const
{
    // Whatever font and colours the context came with.
    for (int c = 0; c < kLines; ++c) {
        if (m_label[c].empty()) {
            continue;
        }
        const CSize extent = dc.GetTextExtentPoint(m_label[c]);
        if (extent.cx == 0) {
            continue;
        }
        // Two staggered text lines, so that neighbouring labels do not run into each other.
        const double lines = c % 2 == 0 ? 2.0 : 1.0;
        dc.TextOut(Trunc(ColumnCentre(c) - extent.cx / 2), Trunc(m_gridTop - 5 - lines * extent.cy),
                   m_label[c]);
    }
    const int width = client.right - client.left;
    for (int r = 0; r < kLines; ++r) {
        if (m_label[kLines + r].empty() || rowLabelExtent[r].cx == 0) {
            continue;
        }
        dc.TextOut(Trunc(m_frameWidth + 0.025 * width), Trunc(RowCentre(r) - rowLabelExtent[r].cy / 2),
                   m_label[kLines + r]);
    }
}

void CSwitchMatrix::EraseOpened(PaintState& paint) const
{
    // Each erase takes the pixels of the lines it crosses; a previous group of -1 matches none, so
    // those lines are drawn again.
    CBrush* pGreyBrush = GetStockBrush(LTGRAY_BRUSH);
    const double d = m_radius;
    for (int r = 0; r < kLines; ++r) {
        const double y = CircleTop(r);
        for (int c = 0; c < kLines; ++c) {
            if (m_drawn[r][c] != 0 && m_crosspoint[r][c] == 0) {
                const double x = CircleLeft(c);
                const CRect circle(Trunc(x - 1), Trunc(y - 1), Trunc(x + 2 * d + 1), Trunc(y + 2 * d + 1));
                paint.dc.FillRect(&circle, pGreyBrush);
                paint.previousRowGroup[r] = -1;
                paint.previousColumnGroup[c] = -1;
            }
        }
        if (RowHasClosed(m_drawn, r) && !RowHasClosed(m_crosspoint, r)) {
            const CRect band(GridLeftEdge() - 1, Trunc(y - 1), GridRightEdge() + 1, Trunc(y + 2 * d + 1));
            paint.dc.FillRect(&band, pGreyBrush);
            std::fill(paint.previousColumnGroup, paint.previousColumnGroup + kLines, -1);
        }
    }
    for (int c = 0; c < kLines; ++c) {
        if (ColumnHasClosed(m_drawn, c) && !ColumnHasClosed(m_crosspoint, c)) {
            const double x = CircleLeft(c);
            const CRect band(Trunc(x - 1), GridTopEdge() - 1, Trunc(x + 2 * d + 1), GridBottomEdge() + 1);
            paint.dc.FillRect(&band, pGreyBrush);
            std::fill(paint.previousRowGroup, paint.previousRowGroup + kLines, -1);
        }
    }
}

void CSwitchMatrix::LayOutLines(PaintState& paint) const
{
    // Two pixels thick, four with a closed relay.
    for (int r = 0; r < kLines; ++r) {
        const int f = RowHasClosed(m_crosspoint, r) ? 1 : 0;
        const int centre = Trunc(RowCentre(r));
        paint.rowLine[r] = CRect(GridLeftEdge(), centre - f - 1, GridRightEdge(), centre + f + 1);
    }
    for (int c = 0; c < kLines; ++c) {
        const int f = ColumnHasClosed(m_crosspoint, c) ? 1 : 0;
        const int centre = Trunc(ColumnCentre(c));
        paint.columnLine[c] = CRect(centre - f - 1, GridTopEdge(), centre + f + 1, GridBottomEdge());
    }
}

void CSwitchMatrix::NumberGroups()
{
    ::NumberGroups(m_crosspoint, m_rowGroup, m_columnGroup);
}

void CSwitchMatrix::DrawLines(PaintState& paint) const
{
    // Group by group, so that higher groups lie over lower ones and, within a group, columns over
    // rows. The dotted pen serves group 0 alone: after each group the pen the paint began with is
    // selected again.
    CDC& dc = paint.dc;
    CPen* pOldPen = dc.SelectObject(&paint.linePen);
    for (int g = 0; g < kGroupCount; ++g) {
        dc.SelectObject(&paint.groupBrush[g]);
        for (int r = 0; r < kLines; ++r) {
            if (m_rowGroup[r] == g && RowRedrawn(paint, r)) {
                const CRect& line = paint.rowLine[r];
                dc.Rectangle(line.left, line.top, line.right, line.bottom);
            }
        }
        for (int c = 0; c < kLines; ++c) {
            if (m_columnGroup[c] == g && ColumnRedrawn(paint, c)) {
                const CRect& line = paint.columnLine[c];
                dc.Rectangle(line.left, line.top, line.right, line.bottom);
            }
        }
        dc.SelectObject(pOldPen);
    }
}

void CSwitchMatrix::RedrawCrossingsOnTop(PaintState& paint) const
{
    // A line drawn again covers the lines that cross it. Where one of those lies on top in a full
    // paint (a higher group, or a column of the same group), its part inside the crossing is drawn
    // again over it, clipped to the crossing, so that the picture stays the full paint's.
    CDC& dc = paint.dc;
    for (int r = 0; r < kLines; ++r) {
        for (int c = 0; c < kLines; ++c) {
            const bool rowRedrawn = RowRedrawn(paint, r);
            if (rowRedrawn == ColumnRedrawn(paint, c)) {
                continue;
            }
            const bool columnOnTop = m_columnGroup[c] >= m_rowGroup[r];
            if (columnOnTop != rowRedrawn) {
                continue;
            }
            const CRect& row = paint.rowLine[r];
            const CRect& column = paint.columnLine[c];
            const CRect& top = columnOnTop ? column : row;
            const int group = columnOnTop ? m_columnGroup[c] : m_rowGroup[r];
            dc.IntersectClipRect(column.left, row.top, column.right, row.bottom);
            dc.SelectObject(&paint.groupBrush[group]);
            CPen* pOldPen = group == 0 ? dc.SelectObject(&paint.linePen) : nullptr;
            dc.Rectangle(top.left, top.top, top.right, top.bottom);
            if (pOldPen != nullptr) {
                dc.SelectObject(pOldPen);
            }
            dc.RemoveClip();
        }
    }
}

void CSwitchMatrix::DrawCircles(PaintState& paint) const
{
    // Over the lines, in the row's group colour, with the context's own pen; an incremental paint
    // draws those that closed and those on a line drawn again.
    const double d = m_radius;
    for (int r = 0; r < kLines; ++r) {
        for (int c = 0; c < kLines; ++c) {
            if (m_crosspoint[r][c] == 0) {
                continue;
            }
            if (m_drawn[r][c] == 0 || RowRedrawn(paint, r) || ColumnRedrawn(paint, c)) {
                const double x = CircleLeft(c);
                const double y = CircleTop(r);
                paint.dc.SelectObject(&paint.groupBrush[m_rowGroup[r]]);
                paint.dc.Ellipse(Trunc(x), Trunc(y), Trunc(x + 2 * d), Trunc(y + 2 * d));
            }
        }
    }
}

bool CSwitchMatrix::RowRedrawn(const PaintState& paint, int row) const
{
    return paint.full || m_rowGroup[row] != paint.previousRowGroup[row];
}

bool CSwitchMatrix::ColumnRedrawn(const PaintState& paint, int column) const
{
    return paint.full || m_columnGroup[column] != paint.previousColumnGroup[column];
}

bool CSwitchMatrix::HitTest(CPoint point, int* row, int* column) const
{
    // A click may lie further from a row's centre than from a column's: 1.5 d against d.
    const int r = HitIndex(point.y - (m_gridTop + m_rowGap + m_radius), RowPitch(), 1.5 * m_radius);
    const int c = HitIndex(point.x - (m_gridLeft + m_columnGap + m_radius), ColumnPitch(), m_radius);
    if (r < 0 || c < 0) {
        return false;
    }
    *row = r;
    *column = c;
    return true;
}

void CSwitchMatrix::OnLButtonUp(UINT, CPoint point)
{
    // A failed conversion has ended the program, this control with it.
    CSfpApp& app = SfpApp();
    CInstrument& instrument = *app.m_pInstrument;
    CPan1Obj* pPanel = CSFPObject::ConvertToPan1Obj(app.m_panels.Find(AfxLoadString(IDS_MAIN_PANEL)));
    if (pPanel == nullptr) {
        return;
    }

    // The second release of a double-click shows no wait cursor.
    const bool doubleClick = m_doubleClick != 0;
    m_doubleClick = 0;
    std::optional<CWaitCursor> wait;
    if (!doubleClick) {
        wait.emplace();
    }

    int r = 0;
    int c = 0;
    if (!HitTest(point, &r, &c)) {
        Default();
        return;
    }
    const int before = m_crosspoint[r][c];
    m_crosspoint[r][c] = before != 0 ? 0 : 1;
    // A double-click shows its new state before the instrument is called.
    if (doubleClick) {
        Invalidate(TRUE);
        UpdateWindow();
    }

    // However the instrument call fails, the control keeps the relay as it was, and the release
    // that ends the button's press draws back whatever an early paint showed. A failure that
    // leaves the card unknown marks the panel's picture as possibly out of date.
    const auto undo = [&] {
        m_crosspoint[r][c] = before;
        Default();
    };
    try {
        const int channel = 10 * r + c;
        if (m_crosspoint[r][c] != 0) {
            instrument.RouteClose(channel);
        } else {
            instrument.RouteOpen(channel);
        }
    } catch (const CUserException&) {
        const ViStatus status = instrument.GetLastStatus();
        undo();
        pPanel->NoteFailure(status);
        ReportInstrumentError(status);
        return;
    } catch (...) {
        undo();
        throw;
    }
    pPanel->m_relay[r][c] = m_crosspoint[r][c];
    // A marked picture is read back into this control too; the standard release handling then
    // asks for the paint that draws every change since the last one.
    pPanel->ConfirmRelays(instrument);
    Default();
}

void CSwitchMatrix::OnLButtonDblClk(UINT, CPoint)
{
    m_doubleClick = 1;
    Default();
}
