// The switch matrix: the exact geometry of the example control, groups and their colours, the
// incremental paint, the hit test's limits, the pixels on the screen, and the click against a
// scripted instrument.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/SfpApp.h"
#include "controls/PanelColour.h"
#include "controls/SwitchMatrix.h"
#include "core/Exceptions.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Capture.h"
#include "framework/testing/ImageDC.h"
#include "framework/testing/Input.h"
#include "framework/testing/Recorders.h"
#include "framework/testing/RecordingDC.h"
#include "panel/Pan1Obj.h"
#include "resources/Resource.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// Indexed by group number. Group 0 stands for lines without a closed relay; groups 1 to 4 belong
// to rows 0 to 3.
constexpr COLORREF kGroupColour[] = {kBlack, kYellow, kCyan, kMagenta, RGB(0, 255, 0)};

// Records every close and open with the wait-cursor count and whether the picture already showed
// the new state; fails each with `failure` when it is set.
class CScriptedInstrument : public CInstrument {
public:
    struct Call {
        std::string operation;
        int channel;
        int waitCursorCount;
    };

    void SelfTest(char* text) override { text[0] = '\0'; }
    std::string GetLabelsFileName() override { return "no-such-labels-file.lbl"; }
    ViStatus GetLastStatus() override { return m_lastStatus; }
    void RouteClose(int channel) override { Route("RouteClose", channel); }
    void RouteOpen(int channel) override { Route("RouteOpen", channel); }

    std::vector<Call> calls;
    ViStatus failure = VI_SUCCESS;
    // Runs inside a route call, after the call is recorded and before `failure` is read. A test
    // can therefore look at the control in mid-call, make this very call fail, or throw an
    // exception of its own.
    std::function<void()> during;

private:
    // Both operations come through here. The status is stored before the exception is thrown, so
    // whoever catches it can already ask GetLastStatus for the reason.
    void Route(const char* operation, int channel)
    {
        calls.push_back({operation, channel, AfxGetWaitCursorCount()});
        if (during) {
            during();
        }
        m_lastStatus = failure;
        if (failure != VI_SUCCESS) {
            AfxThrowUserException();
        }
    }

    ViStatus m_lastStatus = VI_SUCCESS;
};

// Sets up the application with a scripted instrument and a panel object, and a matrix that takes
// its labels from that panel. The application holds the instrument and the panel list; the raw
// pointers are kept only so that tests can look inside.
class SwitchMatrixTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The plain pointer is taken before the move, because the local unique_ptr is empty
        // afterwards.
        auto instrument = std::make_unique<CScriptedInstrument>();
        m_pInstrument = instrument.get();
        m_app.m_pInstrument = std::move(instrument);
        m_pPanel = new CPan1Obj();
        m_app.m_panels.AddTail(m_pPanel);
        m_matrix.SetLabels(m_pPanel->m_label);
    }
    void TearDown() override
    {
        // The window goes first, while the instrument and the panel that its clicks use are still
        // there.
        m_matrix.DestroyWindow();
        m_app.ReleaseAll();
        ProcessEvents();
    }

    // The example control: 232 x 184 pixels, hidden, painted only when a test says so.
    void CreateExample()
    {
        ASSERT_TRUE(m_matrix.Create("Button0", BS_OWNERDRAW, CRect(0, 0, 232, 184), nullptr, IDC_MATRIX));
    }
    // On the screen, painted once.
    void CreateShown()
    {
        ASSERT_TRUE(m_matrix.Create("Button0", WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, CRect(0, 0, 232, 184),
                                    nullptr, IDC_MATRIX));
        ProcessEvents();
        m_matrix.UpdateWindow();
    }

    // Sends one draw notification straight to the control, with the context given in place of the
    // screen. The default state, focus without selection, is that of a released button, which lets
    // ODA_SELECT paint.
    void Draw(CDC& dc, UINT action, UINT state = ODS_FOCUS)
    {
        DRAWITEMSTRUCT drawItem;
        drawItem.CtlID = IDC_MATRIX;
        drawItem.itemAction = action;
        drawItem.itemState = state;
        drawItem.pWndItem = &m_matrix;
        drawItem.pDC = &dc;
        m_matrix.GetClientRect(&drawItem.rcItem);
        m_matrix.DrawItem(&drawItem);
    }

    // Changes only the control's own state: the instrument is not called, and the change shows up
    // in a context when a test next draws.
    void Close(std::initializer_list<std::pair<int, int>> crosspoints)
    {
        for (const auto& [row, column] : crosspoints) {
            m_matrix.SetCrosspoint(1, row, column);
        }
    }

    // Derived from the geometry fields, so the control must have been painted at its present size
    // first. In the example, column 0 is at 42.8 + 28.592 + 5.28 = 76.672, and each further column
    // adds 28.592 + 10.56 = 39.152.
    double ColumnCentre(int c) const
    {
        return m_matrix.m_gridLeft + m_matrix.m_columnGap + m_matrix.m_radius +
               c * (m_matrix.m_columnGap + 2 * m_matrix.m_radius);
    }
    // Works as ColumnCentre does, downwards: row 0 is at 50 + 17.552 + 5.28 = 72.832, and each
    // further row adds 28.112.
    double RowCentre(int r) const
    {
        return m_matrix.m_gridTop + m_matrix.m_rowGap + m_matrix.m_radius +
               r * (m_matrix.m_rowGap + 2 * m_matrix.m_radius);
    }
    // Cuts the fractions off: crosspoint (2, 1) at (115.824, 129.056) becomes (115, 129), still
    // well inside its circle.
    CPoint Centre(int r, int c) const
    {
        return {static_cast<int>(ColumnCentre(c)), static_cast<int>(RowCentre(r))};
    }

    CSfpApp m_app;
    CScriptedInstrument* m_pInstrument = nullptr;
    CPan1Obj* m_pPanel = nullptr;
    CSwitchMatrix m_matrix;
    MessageBoxRecorder m_boxes;
};

std::vector<std::string> Strings(const std::vector<DcRecord>& records)
{
    std::vector<std::string> strings;
    for (const DcRecord& r : records) {
        strings.push_back(ToString(r));
    }
    return strings;
}

TEST_F(SwitchMatrixTest, ConstructionLeavesEverythingOpenAndEmpty)
{
    const CSwitchMatrix matrix;
    EXPECT_EQ(matrix.m_frameWidth, 4);
    EXPECT_EQ(matrix.m_doubleClick, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(matrix.m_rowGroup[i], 0);
        EXPECT_EQ(matrix.m_columnGroup[i], 0);
        for (int j = 0; j < 4; ++j) {
            // m_crosspoint holds the state to be shown and m_drawn the state last painted.
            // Incremental paints work from the difference, so the two must start out equal.
            EXPECT_EQ(matrix.m_crosspoint[i][j], 0);
            EXPECT_EQ(matrix.m_drawn[i][j], 0);
        }
    }
    for (const std::string& label : matrix.m_label) {
        EXPECT_TRUE(label.empty());
    }
}

TEST_F(SwitchMatrixTest, TheExampleControlHasItsExactGeometry)
{
    CreateExample();
    // With every relay closed, all 16 circles appear and all eight lines have their full
    // thickness, so one paint shows the whole geometry.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m_matrix.SetCrosspoint(1, r, c);
        }
    }
    // The recording context reports characters 6 pixels wide and 13 high. Label sizes, and through
    // them the grid's position, follow from these two numbers.
    CRecordingDC dc(6, 13);
    Draw(dc, ODA_DRAWENTIRE);
    // Four circles and five gaps fill the space up to the 4-pixel frame. Across, 42.8 + 4 * 10.56
    // + 5 * 28.592 = 228 = 232 - 4; down, 50 + 4 * 10.56 + 5 * 17.552 = 180 = 184 - 4.
    EXPECT_NEAR(m_matrix.m_radius, 5.28, 1e-9);
    EXPECT_NEAR(m_matrix.m_gridLeft, 42.8, 1e-9);
    EXPECT_NEAR(m_matrix.m_gridTop, 50.0, 1e-9);
    EXPECT_NEAR(m_matrix.m_columnGap, 28.592, 1e-9);
    EXPECT_NEAR(m_matrix.m_rowGap, 17.552, 1e-9);

    // Each edge is the centre minus or plus the radius, with the fraction cut off only at the end.
    // For column 0 that is 76.672 - 5.28 = 71.392, giving 71, and 81.952, giving 81. That is why
    // some circles come out 10 pixels wide and others 11.
    const int left[] = {71, 110, 149, 188};
    const int right[] = {81, 121, 160, 199};
    const int top[] = {67, 95, 123, 151};
    const int bottom[] = {78, 106, 134, 162};
    std::vector<std::string> circles;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            circles.push_back("Ellipse(" + std::to_string(left[c]) + ", " + std::to_string(top[r]) + ", " +
                              std::to_string(right[c]) + ", " + std::to_string(bottom[r]) + ")");
        }
    }
    EXPECT_EQ(Strings(dc.Calls(DcCall::Ellipse)), circles);

    // Lines with closed relays are four pixels thick, across the grid from x 42 to 199 and y 50
    // to 162; all in group 1, rows before columns.
    const std::vector<std::string> lines = {
        "Rectangle(42, 70, 199, 74)",   "Rectangle(42, 98, 199, 102)",  "Rectangle(42, 127, 199, 131)",
        "Rectangle(42, 155, 199, 159)", "Rectangle(74, 50, 78, 162)",   "Rectangle(113, 50, 117, 162)",
        "Rectangle(152, 50, 156, 162)", "Rectangle(192, 50, 196, 162)",
    };
    std::vector<std::string> rectangles = Strings(dc.Calls(DcCall::Rectangle));
    ASSERT_EQ(rectangles.size(), 9u);
    EXPECT_EQ(rectangles.front(), "Rectangle(0, 0, 232, 184)") << "the background";
    EXPECT_EQ(std::vector<std::string>(rectangles.begin() + 1, rectangles.end()), lines);

    // Column labels are centred on their column: five characters take 30 pixels, so the first
    // starts at 76.672 - 15, cut to 61. Every other one sits 13 pixels lower, one line of text.
    // Row labels are centred on their row in the same way.
    EXPECT_EQ(Strings(dc.Calls(DcCall::TextOut)),
              (std::vector<std::string>{"TextOut(61, 19, \"Col 0\")", "TextOut(100, 32, \"Col 1\")",
                                        "TextOut(139, 19, \"Col 2\")", "TextOut(179, 32, \"Col 3\")",
                                        "TextOut(9, 66, \"Row 0\")", "TextOut(9, 94, \"Row 1\")",
                                        "TextOut(9, 123, \"Row 2\")", "TextOut(9, 151, \"Row 3\")"}));
}

TEST_F(SwitchMatrixTest, AFullPaintStartsWithTheBackgroundAndTheSunkenFrame)
{
    CreateExample();
    CRecordingDC dc(6, 13);
    Draw(dc, ODA_DRAWENTIRE);
    const std::string shadow = std::to_string(GetPanelColour(2));
    const std::string highlight = std::to_string(GetPanelColour(3));
    const std::vector<std::string> all = Strings(dc.Records());
    ASSERT_GE(all.size(), 10u);
    // The shadow pen runs up the left side and along the top. The highlight pen then carries on
    // from the point reached, down the right side and back along the bottom, so no second MoveTo
    // appears. The thin black pen that follows is for the outlines of the lines.
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 10),
              (std::vector<std::string>{"SelectBrush(" + std::to_string(RGB(192, 192, 192)) + ")",
                                        "Rectangle(0, 0, 232, 184)", "SelectPen(0, 4, " + shadow + ")",
                                        "MoveTo(0, 184)", "LineTo(0, 0)", "LineTo(232, 0)",
                                        "SelectPen(0, 4, " + highlight + ")", "LineTo(232, 184)",
                                        "LineTo(0, 184)", "SelectPen(0, 1, 0)"}));
    EXPECT_EQ(dc.GetCurrentBrushState().GetColour(), RGB(255, 255, 255)) << "the context's brush again";
    EXPECT_EQ(dc.GetCurrentPenState().GetColour(), kBlack);
}

TEST_F(SwitchMatrixTest, GroupsAreNumberedAfterTheirTopMostRowAndDrawnInTheirColour)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> closed;
        int rows[4];
        int columns[4];
    };
    // Closed relays join their row and column, and a connected set takes the number of its
    // top-most row plus one. In "joined from below", row 3 joins columns 0 and 1, and column 1
    // reaches row 0, so the whole set is group 1 although row 3 alone would make it 4.
    const Case cases[] = {
        {"none", {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"(2,1) alone", {{2, 1}}, {0, 0, 3, 0}, {0, 3, 0, 0}},
        {"(0,1) and (2,1)", {{0, 1}, {2, 1}}, {1, 0, 1, 0}, {0, 1, 0, 0}},
        {"(1,0), (1,3) and (3,3)", {{1, 0}, {1, 3}, {3, 3}}, {0, 2, 0, 2}, {2, 0, 0, 2}},
        {"joined from below", {{3, 0}, {0, 1}, {3, 1}}, {1, 0, 0, 1}, {1, 1, 0, 0}},
        {"two groups", {{0, 0}, {3, 3}}, {1, 0, 0, 4}, {1, 0, 0, 4}},
    };
    CreateExample();
    for (const Case& c : cases) {
        CSwitchMatrix& matrix = m_matrix;
        // One control serves all the cases, so the relays of the case before are opened first.
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                matrix.SetCrosspoint(0, r, col);
            }
        }
        for (const auto& [r, col] : c.closed) {
            matrix.SetCrosspoint(1, r, col);
        }
        CRecordingDC dc(6, 13);
        Draw(dc, ODA_DRAWENTIRE);
        std::vector<int> rows(matrix.m_rowGroup, matrix.m_rowGroup + 4);
        std::vector<int> columns(matrix.m_columnGroup, matrix.m_columnGroup + 4);
        EXPECT_EQ(rows, std::vector<int>(c.rows, c.rows + 4)) << c.name;
        EXPECT_EQ(columns, std::vector<int>(c.columns, c.columns + 4)) << c.name;

        // The eight lines after the background, ordered by group, rows before columns; group 0
        // outlined with the dotted pen, the others with the context's own solid pen.
        const std::vector<DcRecord> rectangles = dc.Calls(DcCall::Rectangle);
        ASSERT_EQ(rectangles.size(), 9u) << c.name;
        int previousGroup = 0;
        for (std::size_t i = 1; i < rectangles.size(); ++i) {
            const DcRecord& line = rectangles[i];
            // The record does not say which kind of line it is. A row is about 157 pixels wide and
            // at most 4 high, a column the other way round, so the longer side decides.
            const bool isRow = line.args[2] - line.args[0] > line.args[3] - line.args[1];
            int group = -1;
            // Finds the group from the fill colour; a colour that belongs to no group leaves -1,
            // which the assertion below reports.
            for (int k = 0; k < 5 && group < 0; ++k) {
                group = line.brushColour == kGroupColour[k] ? k : -1;
            }
            ASSERT_GE(group, 0) << c.name << ": " << ToString(line);
            EXPECT_GE(group, previousGroup) << c.name << ": higher groups over lower";
            previousGroup = group;
            EXPECT_EQ(line.penStyle, group == 0 ? PS_DOT : PS_SOLID) << c.name << ": " << ToString(line);
            EXPECT_EQ(line.penColour, kBlack);
            const int thickness = isRow ? line.args[3] - line.args[1] : line.args[2] - line.args[0];
            EXPECT_EQ(thickness, group == 0 ? 2 : 4) << c.name << ": " << ToString(line);
        }
        const std::vector<DcRecord> circles = dc.Calls(DcCall::Ellipse);
        ASSERT_EQ(circles.size(), c.closed.size()) << c.name;
        // Circles are drawn row by row and from left to right, for closed relays only, so the
        // index advances just where a relay is closed. The row's group will do for the colour,
        // since a closed relay puts its row and its column in the same group.
        std::size_t index = 0;
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                if (matrix.m_crosspoint[r][col] != 0) {
                    EXPECT_EQ(circles[index++].brushColour, kGroupColour[matrix.m_rowGroup[r]]) << c.name;
                }
            }
        }
    }
}

TEST_F(SwitchMatrixTest, AnIncrementalPaintAfterOneClickDrawsOnlyWhatChanged)
{
    CreateExample();
    CRecordingDC full(6, 13);
    Draw(full, ODA_DRAWENTIRE);
    m_matrix.SetCrosspoint(1, 2, 1);
    CRecordingDC incremental(6, 13);
    Draw(incremental, ODA_SELECT, ODS_FOCUS);
    std::vector<std::string> drawn;
    // Pen and brush selections are left out: what matters here is which shapes reach the picture.
    for (const DcRecord& r : incremental.Records()) {
        if (IsDrawingCall(r.call)) {
            drawn.push_back(ToString(r));
        }
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"Rectangle(42, 127, 199, 131)", "Rectangle(113, 50, 117, 162)",
                                               "Ellipse(110, 123, 121, 134)"}))
        << "row 2, column 1 and the circle: no frame, no labels, no unchanged line";
    // An incremental paint may take at most a quarter of the drawing calls of a full one.
    EXPECT_LE(4 * incremental.DrawingCallCount(), full.DrawingCallCount());
    // The paint must also bring m_drawn up to date, or the next one would draw the same change
    // again.
    EXPECT_EQ(m_matrix.m_drawn[2][1], 1);
}

TEST_F(SwitchMatrixTest, OpeningErasesTheCircleAndTheBandOfALineLeftWithoutClosedRelays)
{
    CreateExample();
    Close({{0, 1}, {2, 1}});
    CRecordingDC full(6, 13);
    Draw(full, ODA_DRAWENTIRE);
    m_matrix.SetCrosspoint(0, 0, 1);
    CRecordingDC dc(6, 13);
    Draw(dc, ODA_SELECT, ODS_FOCUS);
    const std::string grey = std::to_string(RGB(192, 192, 192));
    // Both erased areas are one pixel larger on each side than what they remove. The circle
    // covered (110, 67) to (121, 78), and the band takes the circle's height along row 0, which
    // ran from 42 to 199.
    EXPECT_EQ(Strings(dc.Calls(DcCall::FillRect)),
              (std::vector<std::string>{"FillRect(109, 66, 122, 79, " + grey + ")",
                                        "FillRect(41, 66, 200, 79, " + grey + ")"}))
        << "the circle, then row 0's band; column 1 keeps a closed relay";
    EXPECT_EQ(std::vector<int>(m_matrix.m_rowGroup, m_matrix.m_rowGroup + 4), (std::vector<int>{0, 0, 3, 0}));
    EXPECT_EQ(std::vector<int>(m_matrix.m_columnGroup, m_matrix.m_columnGroup + 4),
              (std::vector<int>{0, 3, 0, 0}));
    // Row 0 (erased), row 2 (now group 3) and every column (the erased band crossed them all).
    EXPECT_EQ(dc.Calls(DcCall::Rectangle).size(), 6u);
    // With row 0 gone from the group, row 2 is its top-most row. The group number goes from 1 to
    // 3, and the circle that stays closed must be repainted from yellow to magenta.
    const std::vector<DcRecord> circles = dc.Calls(DcCall::Ellipse);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(ToString(circles[0]), "Ellipse(110, 123, 121, 134)");
    EXPECT_EQ(circles[0].brushColour, kMagenta);
}

// The first pixel where two pictures of the matrix differ, as text; empty when they agree.
std::string FirstDifference(const CImageDC& a, const CImageDC& b)
{
    // Walks the extent of the first picture, so both must have the same size.
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return {};
}

TEST_F(SwitchMatrixTest, AfterEveryClickTheIncrementalPictureEqualsAFullPaint)
{
    // Each sequence toggles one crosspoint per step, starting from all open.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> clicks;
    };
    std::vector<std::pair<int, int>> walk;
    // A fixed, repeatable walk of 48 clicks that starts (0, 0), (1, 1), (3, 2), (1, 0). It comes
    // back to crosspoints it has closed, so groups form, join and split in many combinations.
    for (int i = 0; i < 48; ++i) {
        walk.emplace_back((7 * i / 4) % 4, (5 * i + i / 3) % 4);
    }
    const Case cases[] = {
        {"a row under a higher group's column", {{2, 1}, {0, 3}}},
        {"a column under a higher group's row", {{3, 3}, {0, 1}}},
        {"joined, then split again", {{0, 1}, {2, 1}, {0, 1}}},
        {"one group from three relays, opened one by one", {{1, 0}, {1, 3}, {3, 3}, {1, 3}, {1, 0}, {3, 3}}},
        {"an erased column band across other groups",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 2}, {2, 2}}},
        {"an erased row band across other groups", {{0, 3}, {3, 0}, {2, 1}, {2, 2}, {2, 1}, {2, 2}}},
        {"a long walk", walk},
    };
    CreateExample();
    // Opaque: gaps of the dotted pen take the background colour; transparent: they show what lies
    // beneath, as in the panel's own paints.
    for (const int mode : {OPAQUE, TRANSPARENT}) {
        for (const Case& c : cases) {
            for (int r = 0; r < 4; ++r) {
                for (int col = 0; col < 4; ++col) {
                    m_matrix.SetCrosspoint(0, r, col);
                }
            }
            // This picture is painted in full once, with all relays open, and after that only
            // incrementally, so an error left by one step stays visible in the later ones.
            CImageDC picture(232, 184);
            picture.SetBkMode(mode);
            Draw(picture, ODA_DRAWENTIRE);
            int step = 0;
            for (const auto& [r, col] : c.clicks) {
                ++step;
                m_matrix.SetCrosspoint(m_matrix.m_crosspoint[r][col] != 0 ? 0 : 1, r, col);
                // The incremental paint has to come before the full one. Both go through the same
                // control, and a full paint sets m_drawn to the present state, after which there
                // would be no difference left to draw.
                Draw(picture, ODA_SELECT, ODS_FOCUS);
                CImageDC fresh(232, 184);
                fresh.SetBkMode(mode);
                Draw(fresh, ODA_DRAWENTIRE);
                EXPECT_EQ(FirstDifference(picture, fresh), "")
                    << c.name << ", mode " << mode << ", step " << step << ": the click on (" << r << ", "
                    << col << ") left a pixel unlike a full paint";
            }
        }
    }
}

TEST_F(SwitchMatrixTest, PressAndFocusNotificationsDrawNothing)
{
    CreateExample();
    CRecordingDC full(6, 13);
    Draw(full, ODA_DRAWENTIRE);
    // Leaves a change waiting, so the empty records below mean that the notification was ignored
    // and not that there was nothing to paint.
    m_matrix.SetCrosspoint(1, 1, 1);
    for (const auto& [action, state] : {std::pair{ODA_SELECT, ODS_SELECTED | ODS_FOCUS},
                                        std::pair{ODA_FOCUS, ODS_FOCUS}, std::pair{ODA_FOCUS, 0U}}) {
        CRecordingDC dc(6, 13);
        Draw(dc, action, state);
        EXPECT_TRUE(dc.Records().empty()) << action << " " << state;
    }
    // The change must still count as unpainted, or the paint after the release would miss it.
    EXPECT_EQ(m_matrix.m_drawn[1][1], 0) << "nothing was painted";
    // Selected without focus is not the state of a press, so this notification must paint the
    // waiting change.
    CRecordingDC release(6, 13);
    Draw(release, ODA_SELECT, ODS_SELECTED);
    EXPECT_EQ(release.Calls(DcCall::Ellipse).size(), 1u)
        << "any other selection change paints the difference";
}

TEST_F(SwitchMatrixTest, EmptyLabelsDrawNothingAndLeaveNoRoom)
{
    CreateExample();
    const LabelEntries none = {};
    m_matrix.SetLabels(none);
    CRecordingDC dc(6, 13);
    Draw(dc, ODA_DRAWENTIRE);
    EXPECT_TRUE(dc.Calls(DcCall::TextOut).empty());
    // That is 12.8, against 42.8 with labels: the frame, a margin of 2.5 % of the width and 3
    // pixels remain, while the 30 pixels for five characters are gone.
    EXPECT_NEAR(m_matrix.m_gridLeft, 4 + 0.025 * 232 + 3, 1e-9);
}

TEST_F(SwitchMatrixTest, TheHitTestReachesFurtherAboveAndBelowThanToTheSide)
{
    CreateExample();
    CRecordingDC dc(6, 13);
    Draw(dc, ODA_DRAWENTIRE);
    // Crosspoint (0, 0) has its centre at (76.672, 72.832); d = 5.28, so 7.92 above and below,
    // 5.28 to the side.
    struct Case {
        CPoint point;
        int row;
        int column;
    };
    // The pairs lie on either side of each limit. Upwards, y 65 is 7.832 from the centre and hits,
    // while 64 is 8.832 away and misses. To the left, x 72 is 4.672 away and hits, while 71 is
    // 5.672 away and misses. The extreme integers at the end must miss without overflowing the
    // arithmetic.
    const Case cases[] = {
        {{76, 73}, 0, 0},
        {{76, 65}, 0, 0},
        {{76, 64}, -1, -1},
        {{76, 80}, 0, 0},
        {{76, 81}, -1, -1},
        {{72, 73}, 0, 0},
        {{71, 73}, -1, -1},
        {{81, 73}, 0, 0},
        {{82, 73}, -1, -1},
        {{194, 157}, 3, 3},
        {{115, 129}, 2, 1},
        {{96, 73}, -1, -1},
        {{76, 87}, -1, -1},
        {{9, 73}, -1, -1},
        {{2, 2}, -1, -1},
        {{231, 183}, -1, -1},
        {{76, 200}, -1, -1},
        {{INT_MAX, INT_MIN}, -1, -1},
        {{INT_MIN, INT_MAX}, -1, -1},
    };
    for (const Case& c : cases) {
        int row = -1;
        int column = -1;
        const bool hit = m_matrix.HitTest(c.point, &row, &column);
        EXPECT_EQ(hit, c.row >= 0) << c.point.x << ", " << c.point.y;
        // The outputs are looked at only after a hit; for a miss the return value alone counts.
        if (hit) {
            EXPECT_EQ(row, c.row) << c.point.x << ", " << c.point.y;
            EXPECT_EQ(column, c.column) << c.point.x << ", " << c.point.y;
        }
    }
}

TEST_F(SwitchMatrixTest, BeforeTheFirstPaintAndAtAnySizeTheHitTestStaysDefined)
{
    const CPoint points[] = {{0, 0},    {1, 1}, {76, 73}, {-5, 3}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},
                             {100, 100}};
    auto checkAll = [&](const char* when, bool mayHit) {
        for (const CPoint& p : points) {
            int row = -1;
            int column = -1;
            const bool hit = m_matrix.HitTest(p, &row, &column);
            if (!mayHit) {
                EXPECT_FALSE(hit) << when << ": " << p.x << ", " << p.y;
            } else if (hit) {
                EXPECT_TRUE(row >= 0 && row < 4 && column >= 0 && column < 4) << when;
            }
        }
    };
    // The geometry comes from the first paint, so until then no point may count as a crosspoint,
    // not even one that would hit in the painted example.
    checkAll("unpainted", false);
    // Ranges from no area at all, through 8 by 8, which the 4-pixel frame on each side uses up, to
    // very long and very large controls. The room for the grid can be zero or less here. A hit is
    // allowed at these sizes, but it must name a row and a column from 0 to 3.
    const CSize sizes[] = {{0, 0}, {1, 1}, {5, 5}, {8, 8}, {9, 3}, {3000, 2}, {2, 3000}, {30000, 30000}};
    for (const CSize& size : sizes) {
        CSwitchMatrix matrix;
        ASSERT_TRUE(matrix.Create("", BS_OWNERDRAW, CRect(0, 0, size.cx, size.cy), nullptr, IDC_MATRIX));
        matrix.SetCrosspoint(1, 0, 0);
        CRecordingDC dc(6, 13);
        DRAWITEMSTRUCT drawItem;
        drawItem.itemAction = ODA_DRAWENTIRE;
        drawItem.pDC = &dc;
        // Painting works out the geometry for this size; without it the hit test would still be in
        // its unpainted state.
        matrix.DrawItem(&drawItem);
        for (const CPoint& p : points) {
            int row = -1;
            int column = -1;
            if (matrix.HitTest(p, &row, &column)) {
                EXPECT_TRUE(row >= 0 && row < 4 && column >= 0 && column < 4) << size.cx << " x " << size.cy;
            }
        }
    }
}

TEST_F(SwitchMatrixTest, AfterClosingTwoOneTheCircleAndBothLinesAreMagentaAndTheRestDotted)
{
    CreateShown();
    // Row 2 is the top-most row of the new group, so the group is number 3 and its colour magenta.
    ClickAt(m_matrix, Centre(2, 1));
    ProcessEvents();
    const CapturedImage image = CaptureClient(m_matrix);
    ASSERT_EQ(image.width, 232);
    EXPECT_EQ(image.Pixel(Centre(2, 1).x, Centre(2, 1).y), kMagenta) << "the circle";
    // Samples the lines halfway between two crosspoints, where no circle can cover them: x 135 on
    // row 2, and below, y 86 on column 1.
    const int between = static_cast<int>((ColumnCentre(1) + ColumnCentre(2)) / 2);
    EXPECT_EQ(image.Pixel(between, static_cast<int>(RowCentre(2))), kMagenta) << "row 2";
    const int above = static_cast<int>((RowCentre(0) + RowCentre(1)) / 2);
    EXPECT_EQ(image.Pixel(static_cast<int>(ColumnCentre(1)), above), kMagenta) << "column 1";

    // Row 0 and column 3: black dots with gaps, nothing in a group's colour.
    auto dotted = [&](auto pixelAt, int from, int to) {
        std::set<COLORREF> colours;
        for (int i = from; i < to; ++i) {
            colours.insert(pixelAt(i));
        }
        return colours.count(kBlack) == 1 && colours.size() > 1 && colours.count(kMagenta) == 0;
    };
    // A line without closed relays is 2 pixels thick, so one pixel before the centre, 72 - 1 = 71,
    // is its upper outline. The scan runs from x 43 up to 70, short of where the first circle
    // would begin at 71.
    const int row0 = static_cast<int>(RowCentre(0)) - 1;
    EXPECT_TRUE(dotted([&](int x) { return image.Pixel(x, row0); }, static_cast<int>(m_matrix.m_gridLeft) + 1,
                       static_cast<int>(ColumnCentre(0)) - 6));
    // The same for the left outline of column 3, at x 193, scanned from just inside the grid down
    // to the place of the first circle.
    const int column3 = static_cast<int>(ColumnCentre(3)) - 1;
    EXPECT_TRUE(dotted([&](int y) { return image.Pixel(column3, y); },
                       static_cast<int>(m_matrix.m_gridTop) + 1, static_cast<int>(RowCentre(0)) - 6));
    EXPECT_EQ(image.Pixel(1, 92), GetPanelColour(2)) << "the frame's shadow side";
    EXPECT_EQ(image.Pixel(230, 92), GetPanelColour(3)) << "the frame's highlight side";
}

TEST_F(SwitchMatrixTest, WithAnInstrumentThatAnswersEveryClickTogglesAndThePanelFollows)
{
    CreateShown();
    ClickAt(m_matrix, Centre(2, 1));
    ASSERT_EQ(m_pInstrument->calls.size(), 1u);
    EXPECT_EQ(m_pInstrument->calls[0].operation, "RouteClose");
    // The channel is ten times the row plus the column, both counted from 0: (2, 1) gives 21, and
    // (3, 0) below gives 30.
    EXPECT_EQ(m_pInstrument->calls[0].channel, 21);
    EXPECT_EQ(m_pInstrument->calls[0].waitCursorCount, 1) << "the wait cursor shows during the call";
    EXPECT_EQ(m_matrix.m_crosspoint[2][1], 1);
    EXPECT_EQ(m_pPanel->m_relay[2][1], 1);
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);

    ClickAt(m_matrix, Centre(3, 0));
    // The second click on (2, 1) must open that relay again and leave (3, 0), closed in between,
    // as it is.
    ClickAt(m_matrix, Centre(2, 1));
    ASSERT_EQ(m_pInstrument->calls.size(), 3u);
    EXPECT_EQ(m_pInstrument->calls[1].operation, "RouteClose");
    EXPECT_EQ(m_pInstrument->calls[1].channel, 30);
    EXPECT_EQ(m_pInstrument->calls[2].operation, "RouteOpen");
    EXPECT_EQ(m_pInstrument->calls[2].channel, 21);
    EXPECT_EQ(m_pPanel->m_relay[2][1], 0);
    EXPECT_EQ(m_pPanel->m_relay[3][0], 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(SwitchMatrixTest, AFailedCallLeavesTheRelayAsItWasInTheControlThePanelAndThePicture)
{
    // Crosspoint (1, 2) starts as `closed`; the `failing`-th call fails with `status`.
    struct Case {
        const char* name;
        bool closed;
        bool doubleClick;
        std::size_t failing;
        ViStatus status;
        const char* text;
    };
    // A time-out has a message of its own, and any other status tried here gives the general one.
    // In the last case the first release closes the relay successfully and the second fails to
    // open it, so it must stay closed.
    const Case cases[] = {
        {"a time-out closing", false, false, 1, VI_ERROR_TMO, "Time Out !"},
        {"another failure closing", false, false, 1, VI_ERROR_NSUP_OPER, "API failure."},
        {"another failure opening", true, false, 1, VI_ERROR_NSUP_OPER, "API failure."},
        {"the second release of a double-click, drawn before the call", false, true, 2, VI_ERROR_NSUP_OPER,
         "API failure."},
    };
    CreateShown();
    for (const Case& c : cases) {
        // Control and panel are given the same start, followed by a full paint, so what the
        // previous case left cannot influence this one.
        m_matrix.SetCrosspoint(c.closed ? 1 : 0, 1, 2);
        m_pPanel->m_relay[1][2] = c.closed ? 1 : 0;
        m_matrix.Invalidate(TRUE);
        m_matrix.UpdateWindow();
        m_boxes.Clear();
        m_pInstrument->calls.clear();
        m_pInstrument->failure = VI_SUCCESS;
        // The instrument records a call before it runs this hook, so the count already includes
        // the present call. Setting `failure` here therefore makes exactly that call fail, and the
        // earlier ones succeed.
        m_pInstrument->during = [&] {
            if (m_pInstrument->calls.size() == c.failing) {
                m_pInstrument->failure = c.status;
            }
        };
        if (c.doubleClick) {
            DoubleClickAt(m_matrix, Centre(1, 2));
        } else {
            ClickAt(m_matrix, Centre(1, 2));
        }
        ProcessEvents();
        // What the calls before the failing one achieved.
        const int expected = (c.closed ? 1 : 0) ^ static_cast<int>((c.failing - 1) % 2);
        EXPECT_EQ(m_matrix.m_crosspoint[1][2], expected) << c.name;
        EXPECT_EQ(m_pPanel->m_relay[1][2], expected) << c.name;
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.text}) << c.name;
        EXPECT_EQ(AfxGetWaitCursorCount(), 0) << c.name;
        EXPECT_EQ(m_matrix.m_doubleClick, 0) << c.name;

        // Taken before anything is invalidated, so it holds what the failed click itself left on
        // the screen. The full repaint below then shows whether any pixel was left out of date.
        const CapturedImage shown = CaptureClient(m_matrix);
        const COLORREF centre = shown.Pixel(Centre(1, 2).x, Centre(1, 2).y);
        // Row 1 is the only row with a closed relay, so its group is 2 and a closed circle is
        // cyan.
        EXPECT_EQ(centre == kCyan, expected == 1) << c.name << ": the circle of row 1's group";
        m_matrix.Invalidate(TRUE);
        m_matrix.UpdateWindow();
        EXPECT_TRUE(shown.pixels == CaptureClient(m_matrix).pixels)
            << c.name << ": the picture a full paint shows";
    }
}

TEST_F(SwitchMatrixTest, AnExceptionOtherThanTheInstrumentsLeavesTheRelayAsItWas)
{
    CreateShown();
    // Thrown from the hook, after the call is recorded and in place of the instrument's own
    // exception. The click must take the change back, release the wait cursor and let nothing
    // escape to this test.
    m_pInstrument->during = [] { throw std::bad_alloc(); };
    ClickAt(m_matrix, Centre(3, 1));
    EXPECT_EQ(m_pInstrument->calls.size(), 1u);
    EXPECT_EQ(m_matrix.m_crosspoint[3][1], 0);
    EXPECT_EQ(m_pPanel->m_relay[3][1], 0);
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << "no instrument report for a failure that is not the instrument's";
}

TEST_F(SwitchMatrixTest, AClickOffEveryCrosspointCallsNothing)
{
    CreateShown();
    const int between = static_cast<int>((ColumnCentre(0) + ColumnCentre(1)) / 2);
    // In turn: between two columns, between two rows, on a row label, on the frame, among the
    // column labels, and near the lower right corner outside the grid.
    const CPoint misses[] = {{between, Centre(1, 0).y},
                             {Centre(0, 0).x, static_cast<int>((RowCentre(1) + RowCentre(2)) / 2)},
                             {10, Centre(2, 0).y},
                             {2, 2},
                             {120, 20},
                             {228, 180}};
    for (const CPoint& p : misses) {
        ClickAt(m_matrix, p);
        EXPECT_EQ(AfxGetWaitCursorCount(), 0);
    }
    EXPECT_TRUE(m_pInstrument->calls.empty());
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(m_matrix.m_crosspoint[r][c], 0);
        }
    }
}

TEST_F(SwitchMatrixTest, APressAloneDrawsNothingAndCallsNothing)
{
    CreateShown();
    const CapturedImage before = CaptureClient(m_matrix);
    PressAt(m_matrix, Centre(0, 3));
    ProcessEvents();
    // The whole picture is compared, so neither a pressed look nor a focus mark may appear while
    // the button is held down.
    EXPECT_EQ(CaptureClient(m_matrix).pixels, before.pixels);
    EXPECT_TRUE(m_pInstrument->calls.empty());
    ReleaseAt(m_matrix, Centre(0, 3));
    ProcessEvents();
    EXPECT_EQ(m_pInstrument->calls.size(), 1u);
    // Row 0 is the group's top-most row, so the closed circle has the colour of group 1.
    EXPECT_EQ(CaptureClient(m_matrix).Pixel(Centre(0, 3).x, Centre(0, 3).y), kYellow)
        << "the release shows the change";
}

TEST_F(SwitchMatrixTest, TheSpaceBarTogglesNothing)
{
    CreateShown();
    m_matrix.SetFocus();
    // A focused push button normally takes the space bar as a click, but a key points at no
    // crosspoint, so the matrix must not act on it.
    PressKey(m_matrix, TestKey::Space);
    ProcessEvents();
    EXPECT_TRUE(m_pInstrument->calls.empty());
    EXPECT_EQ(m_matrix.m_crosspoint[0][0], 0);
}

TEST_F(SwitchMatrixTest, ADoubleClickClosesAndOpensAgainShowingTheStateBeforeTheSecondCall)
{
    CreateShown();
    std::vector<bool> pictureCurrent;
    // Compares, during each call, the state last painted with the state the control holds. The
    // false expected for the first call shows that m_crosspoint changes before the instrument
    // answers, while the picture waits. By the second call the new state has already been painted,
    // so a failure there has to be undone on the screen too.
    m_pInstrument->during = [&] {
        pictureCurrent.push_back(m_matrix.m_drawn[1][1] == m_matrix.m_crosspoint[1][1]);
    };
    DoubleClickAt(m_matrix, Centre(1, 1));
    ProcessEvents();
    ASSERT_EQ(m_pInstrument->calls.size(), 2u);
    EXPECT_EQ(m_pInstrument->calls[0].operation, "RouteClose");
    EXPECT_EQ(m_pInstrument->calls[0].waitCursorCount, 1);
    EXPECT_EQ(m_pInstrument->calls[1].operation, "RouteOpen");
    EXPECT_EQ(m_pInstrument->calls[1].waitCursorCount, 0) << "no wait cursor for the second release";
    EXPECT_EQ(pictureCurrent, (std::vector<bool>{false, true})) << "a full paint before the second call";
    EXPECT_EQ(m_matrix.m_crosspoint[1][1], 0);
    EXPECT_EQ(m_pPanel->m_relay[1][1], 0);
    // The double-click mark must be cleared by the end, or the next single click would be handled
    // as a second release.
    EXPECT_EQ(m_matrix.m_doubleClick, 0);
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

TEST_F(SwitchMatrixTest, WithoutThePanelObjectAClickEndsAfterTheFatalMessage)
{
    CreateShown();
    // Deletes the panel the fixture added, so m_pPanel must not be used from here on. The click
    // looks for the panel before it changes the crosspoint or calls the instrument, which is why
    // both stay untouched.
    m_app.m_panels.DeleteAll();
    ClickAt(m_matrix, Centre(0, 0));
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"CPan1Obj failed conversion, fatal"});
    EXPECT_TRUE(m_pInstrument->calls.empty());
    EXPECT_EQ(m_matrix.m_crosspoint[0][0], 0);
    EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

}  // namespace
