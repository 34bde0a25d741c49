#pragma once
// The switch matrix: an owner-drawn button that shows the card's 4 x 4 relays as four row lines
// crossing four column lines, a filled circle on every closed crosspoint, and rows and columns
// joined through closed relays in their group's colour. A click on a crosspoint toggles its relay
// through the application's instrument and records it in the "Main Panel" panel object.
//
// A whole-item paint draws everything; the paint at a button release draws only what changed
// since the last paint. The hit test uses the geometry of the last paint: before the first one it
// hits nothing.

#include <string>

#include "controls/Truncate.h"
#include "core/LabelsFile.h"
#include "core/RelayGroups.h"
#include "framework/Button.h"

class CDC;

class CSwitchMatrix : public CButton {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    static constexpr int kLines = kMatrixLines;

    // Every crosspoint open, no groups, empty labels.
    CSwitchMatrix();
    ~CSwitchMatrix() override;

    // Stores `state` for crosspoint (row, column), both 0 to 3; draws nothing.
    void SetCrosspoint(int state, int row, int column);
    // Columns 0 to 3, then rows 0 to 3, as the panel object holds them; draws nothing.
    void SetLabels(const LabelEntries& labels);

    void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct) override;

    // The crosspoint under `point` (client coordinates) in the last paint's geometry: true with
    // `row` and `column` set, or false when the point hits none.
    bool HitTest(CPoint point, int* row, int* column) const;

    double m_radius = 0.0;                  // d: radius of the crosspoint circles
    int m_frameWidth = 4;                   // w: width of the frame pen and outer margin
    double m_gridTop = 0.0;                 // Y0
    double m_rowGap = 0.0;                  // sy: vertical gap between circles
    double m_gridLeft = 0.0;                // X0
    double m_columnGap = 0.0;               // sx: horizontal gap between circles
    int m_crosspoint[kLines][kLines] = {};  // [row][column]: 0 open, else closed
    int m_drawn[kLines][kLines] = {};       // m_crosspoint as the last paint left it
    int m_rowGroup[kLines] = {};            // 0: no closed relay on the line, else 1 to 4
    int m_columnGroup[kLines] = {};
    std::string m_label[2 * kLines];  // columns 0 to 3, then rows 0 to 3
    int m_doubleClick = 0;            // set by a double-click until the next release is handled

protected:
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);

private:
    // What the stages of one paint share: its pens and brushes, the groups of the paint before,
    // and the rectangles of the eight lines.
    struct PaintState;

    // The stages of a paint, in the order they run. A full paint draws everything; an incremental
    // one erases what opened and redraws only the lines and circles that changed.
    void Paint(CDC& dc, bool full);
    void DrawBackgroundAndFrame(CDC& dc, const CRect& client) const;
    void MeasureGrid(CDC& dc, const CRect& client, CSize rowLabelExtent[kLines]);
    void ForgetGroups(PaintState& paint);
    void DrawLabels(CDC& dc, const CRect& client, const CSize rowLabelExtent[kLines]) const;
    void EraseOpened(PaintState& paint) const;
    void LayOutLines(PaintState& paint) const;
    void NumberGroups();
    void DrawLines(PaintState& paint) const;
    void RedrawCrossingsOnTop(PaintState& paint) const;
    void DrawCircles(PaintState& paint) const;

    // Whether this paint draws row `row` or column `column`: always in a full paint, else when its
    // group differs from the one the picture shows.
    bool RowRedrawn(const PaintState& paint, int row) const;
    bool ColumnRedrawn(const PaintState& paint, int column) const;

    // Geometry of the last paint.
    double ColumnPitch() const { return m_columnGap + 2.0 * m_radius; }
    double RowPitch() const { return m_rowGap + 2.0 * m_radius; }
    double CircleLeft(int column) const { return m_gridLeft + m_columnGap + column * ColumnPitch(); }
    double CircleTop(int row) const { return m_gridTop + m_rowGap + row * RowPitch(); }
    double ColumnCentre(int column) const { return CircleLeft(column) + m_radius; }
    double RowCentre(int row) const { return CircleTop(row) + m_radius; }
    // The grid's pixel edges: its lines run from the left and top edges to the far side of the
    // last circle.
    int GridLeftEdge() const { return Trunc(m_gridLeft); }
    int GridRightEdge() const { return Trunc(m_gridLeft + kLines * ColumnPitch()); }
    int GridTopEdge() const { return Trunc(m_gridTop); }
    int GridBottomEdge() const { return Trunc(m_gridTop + kLines * RowPitch()); }
};
