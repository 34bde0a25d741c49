#include "controls/SwitchMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/SfpApp.h"
#include "controls/Edge.h"
#include "controls/PanelColour.h"
#include "controls/Truncate.h"
#include "framework/Brush.h"
#include "framework/Dc.h"
#include "framework/Exceptions.h"
#include "framework/Pen.h"
#include "framework/Resources.h"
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

void CSwitchMatrix::Paint(CDC& dc, bool full)
{
    CRect client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int w = m_frameWidth;

    // 2. Set-up.
    CPen framePen1(PS_SOLID, w, GetPanelColour(2));
    CPen framePen2(PS_SOLID, w, GetPanelColour(3));
    CPen linePen(PS_DOT, 1, RGB(0, 0, 0));
    CBrush groupBrush[kGroupCount] = {
        CBrush(RGB(0, 0, 0)),     CBrush(RGB(255, 255, 0)), CBrush(RGB(0, 255, 255)),
        CBrush(RGB(255, 0, 255)), CBrush(RGB(0, 255, 0)),
    };
    CBrush* pGreyBrush = GetStockBrush(LTGRAY_BRUSH);
    CBrush* pOldBrush = dc.SelectObject(pGreyBrush);
    if (full) {
        dc.Rectangle(client.left, client.top, client.right, client.bottom);
        // A sunken frame: shadow left and top, highlight right and bottom.
        DrawEdge(dc, client, framePen1, framePen2);
    }

    // 3. Geometry.
    CSize rowLabelExtent[kLines];
    int widestRowLabel = 0;
    for (int r = 0; r < kLines; ++r) {
        rowLabelExtent[r] = dc.GetTextExtentPoint(m_label[kLines + r]);
        widestRowLabel = std::max(widestRowLabel, rowLabelExtent[r].cx);
    }
    m_radius = 0.03 * (height - 2 * w);
    m_gridLeft = w + 0.025 * width + 3 + widestRowLabel;
    m_gridTop = 0.25 * height + w;
    m_rowGap = ((height - w) - m_gridTop - 8 * m_radius) * 0.2;
    m_columnGap = ((width - w) - m_gridLeft - 8 * m_radius) * 0.2;
    const double d = m_radius;
    const int gridLeft = Trunc(m_gridLeft);
    const int gridRight = Trunc(m_gridLeft + kLines * ColumnPitch());
    const int gridTop = Trunc(m_gridTop);
    const int gridBottom = Trunc(m_gridTop + kLines * RowPitch());

    // 4. Previous groups.
    int previousRowGroup[kLines];
    int previousColumnGroup[kLines];
    std::copy(m_rowGroup, m_rowGroup + kLines, previousRowGroup);
    std::copy(m_columnGroup, m_columnGroup + kLines, previousColumnGroup);
    std::fill(m_rowGroup, m_rowGroup + kLines, 0);
    std::fill(m_columnGroup, m_columnGroup + kLines, 0);

    // 5. Labels, with whatever font and colours the context came with.
    if (full) {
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
        for (int r = 0; r < kLines; ++r) {
            if (m_label[kLines + r].empty() || rowLabelExtent[r].cx == 0) {
                continue;
            }
            dc.TextOut(Trunc(w + 0.025 * width), Trunc(RowCentre(r) - rowLabelExtent[r].cy / 2),
                       m_label[kLines + r]);
        }
    }

    // 6. Erasing what opened; a previous group of -1 matches none, so what crosses an erased area
    // is drawn again below.
    if (!full) {
        for (int r = 0; r < kLines; ++r) {
            const double y = CircleTop(r);
            for (int c = 0; c < kLines; ++c) {
                if (m_drawn[r][c] != 0 && m_crosspoint[r][c] == 0) {
                    const double x = CircleLeft(c);
                    const CRect circle(Trunc(x - 1), Trunc(y - 1), Trunc(x + 2 * d + 1),
                                       Trunc(y + 2 * d + 1));
                    dc.FillRect(&circle, pGreyBrush);
                    previousRowGroup[r] = -1;
                    previousColumnGroup[c] = -1;
                }
            }
            if (RowHasClosed(m_drawn, r) && !RowHasClosed(m_crosspoint, r)) {
                const CRect band(gridLeft - 1, Trunc(y - 1), gridRight + 1, Trunc(y + 2 * d + 1));
                dc.FillRect(&band, pGreyBrush);
                std::fill(previousColumnGroup, previousColumnGroup + kLines, -1);
            }
        }
        for (int c = 0; c < kLines; ++c) {
            if (ColumnHasClosed(m_drawn, c) && !ColumnHasClosed(m_crosspoint, c)) {
                const double x = CircleLeft(c);
                const CRect band(Trunc(x - 1), gridTop - 1, Trunc(x + 2 * d + 1), gridBottom + 1);
                dc.FillRect(&band, pGreyBrush);
                std::fill(previousRowGroup, previousRowGroup + kLines, -1);
            }
        }
    }

    // 7. Line rectangles: two pixels thick, four with a closed relay.
    CRect rowLine[kLines];
    CRect columnLine[kLines];
    for (int r = 0; r < kLines; ++r) {
        const int f = RowHasClosed(m_crosspoint, r) ? 1 : 0;
        const int centre = Trunc(RowCentre(r));
        rowLine[r] = CRect(gridLeft, centre - f - 1, gridRight, centre + f + 1);
    }
    for (int c = 0; c < kLines; ++c) {
        const int f = ColumnHasClosed(m_crosspoint, c) ? 1 : 0;
        const int centre = Trunc(ColumnCentre(c));
        columnLine[c] = CRect(centre - f - 1, gridTop, centre + f + 1, gridBottom);
    }

    // 8. Groups, numbered after their top-most row.
    for (int r = 0; r < kLines; ++r) {
        if (m_rowGroup[r] != 0) {
            continue;
        }
        for (int c = 0; c < kLines; ++c) {
            if (m_crosspoint[r][c] == 0) {
                continue;
            }
            if (m_columnGroup[c] != 0) {
                m_rowGroup[r] = m_columnGroup[c];
            } else {
                m_columnGroup[c] = r + 1;
                m_rowGroup[r] = r + 1;
                SpreadDownColumn(c, r + 1, r + 1);
            }
        }
    }

    // 9. Lines, group by group, then circles. The dotted pen serves group 0 alone: after each
    // group the pen the paint began with is selected again.
    CPen* pOldPen = dc.SelectObject(&linePen);
    for (int g = 0; g < kGroupCount; ++g) {
        dc.SelectObject(&groupBrush[g]);
        for (int r = 0; r < kLines; ++r) {
            if (m_rowGroup[r] == g && (full || m_rowGroup[r] != previousRowGroup[r])) {
                dc.Rectangle(rowLine[r].left, rowLine[r].top, rowLine[r].right, rowLine[r].bottom);
            }
        }
        for (int c = 0; c < kLines; ++c) {
            if (m_columnGroup[c] == g && (full || m_columnGroup[c] != previousColumnGroup[c])) {
                dc.Rectangle(columnLine[c].left, columnLine[c].top, columnLine[c].right,
                             columnLine[c].bottom);
            }
        }
        dc.SelectObject(pOldPen);
    }
    for (int r = 0; r < kLines; ++r) {
        for (int c = 0; c < kLines; ++c) {
            if (m_crosspoint[r][c] == 0) {
                continue;
            }
            if (full || m_drawn[r][c] == 0 || m_columnGroup[c] != previousColumnGroup[c] ||
                m_rowGroup[r] != previousRowGroup[r]) {
                const double x = CircleLeft(c);
                const double y = CircleTop(r);
                dc.SelectObject(&groupBrush[m_rowGroup[r]]);
                dc.Ellipse(Trunc(x), Trunc(y), Trunc(x + 2 * d), Trunc(y + 2 * d));
            }
        }
    }
    std::copy(&m_crosspoint[0][0], &m_crosspoint[0][0] + kLines * kLines, &m_drawn[0][0]);
    dc.SelectObject(pOldBrush);
}

void CSwitchMatrix::SpreadDownColumn(int column, int fromRow, int group)
{
    for (int i = fromRow; i < kLines; ++i) {
        if (m_crosspoint[i][column] != 0 && m_rowGroup[i] == 0) {
            m_rowGroup[i] = group;
            SpreadAlongRow(i, 0, group);
        }
    }
}

void CSwitchMatrix::SpreadAlongRow(int row, int fromColumn, int group)
{
    for (int j = fromColumn; j < kLines; ++j) {
        if (m_crosspoint[row][j] != 0 && m_columnGroup[j] == 0) {
            m_columnGroup[j] = group;
            SpreadDownColumn(j, 0, group);
        }
    }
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
    // 1. A failed conversion has ended the program, this control with it.
    CSfpApp& app = SfpApp();
    CInstrument& instrument = *app.m_pInstrument;
    CPan1Obj* pPanel = CSFPObject::ConvertToPan1Obj(app.m_panels.Find(AfxLoadString(IDS_MAIN_PANEL)));
    if (pPanel == nullptr) {
        return;
    }

    // 2. The second release of a double-click shows no wait cursor.
    const bool waitCursor = m_doubleClick == 0;
    if (waitCursor) {
        BeginWaitCursor();
    }

    // 3.
    int r = 0;
    int c = 0;
    if (!HitTest(point, &r, &c)) {
        m_doubleClick = 0;
        if (waitCursor) {
            EndWaitCursor();
        }
        Default();
        return;
    }

    // 4.
    m_crosspoint[r][c] = m_crosspoint[r][c] != 0 ? 0 : 1;

    // 5. A double-click shows its new state before the instrument is called.
    if (m_doubleClick != 0) {
        Invalidate(TRUE);
        UpdateWindow();
    }

    try {
        // 6.
        const int channel = 10 * r + c;
        if (m_crosspoint[r][c] != 0) {
            instrument.RouteClose(channel);
        } else {
            instrument.RouteOpen(channel);
        }
        // 7. The standard release handling asks for the paint that draws the change.
        pPanel->m_relay[r][c] = m_crosspoint[r][c];
        Default();
        if (waitCursor) {
            EndWaitCursor();
        }
        m_doubleClick = 0;
    } catch (const CUserException&) {
        // 8. A time-out undoes the toggle; after any other failure the control stays toggled and
        // the panel object keeps the old state. No paint is asked for.
        if (instrument.GetLastStatus() == VI_ERROR_TMO) {
            m_crosspoint[r][c] = m_crosspoint[r][c] != 0 ? 0 : 1;
        }
        m_doubleClick = 0;
        ReportInstrumentError(instrument.GetLastStatus());
        if (waitCursor) {
            EndWaitCursor();
        }
    }
}

void CSwitchMatrix::OnLButtonDblClk(UINT, CPoint)
{
    m_doubleClick = 1;
    Default();
}
