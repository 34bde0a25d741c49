// The program end to end on the bundled simulated card: simvisa and the card's driver of the
// build, with the rack that simvisa describes when SIMVISA_CONFIG names none (one KV M4410 at
// VXI0::112::INSTR). simvisa's trace tells which VISA objects are open.

#include <cstdlib>
#include <set>
#include <string>

#include "controls/LedButton.h"
#include "controls/TextDisplay.h"
#include "framework/testing/Capture.h"
#include "support/PanelFixture.h"
#include "support/TempFolder.h"
#include "support/VisaTrace.h"

namespace {

constexpr COLORREF kGreen = RGB(0, 255, 0);

class LivePanel : public PanelFixture {
protected:
    void SetUp() override
    {
        unsetenv("SIMVISA_CONFIG");
        setenv("SIMVISA_TRACE", m_tracePath.c_str(), 1);
        Start();
    }
    void TearDown() override
    {
        PanelFixture::TearDown();
        unsetenv("SIMVISA_TRACE");
    }

    // The centre of crosspoint (row, column) in the matrix as it was last painted.
    CPoint Crosspoint(int row, int column)
    {
        const CSwitchMatrix& matrix = *Dialog().m_pMatrix;
        const double x = matrix.m_gridLeft + matrix.m_columnGap + matrix.m_radius +
                         column * (matrix.m_columnGap + 2 * matrix.m_radius);
        const double y = matrix.m_gridTop + matrix.m_rowGap + matrix.m_radius +
                         row * (matrix.m_rowGap + 2 * matrix.m_radius);
        return {static_cast<int>(x), static_cast<int>(y)};
    }

    const TempFolder m_folder;
    const std::string m_tracePath = m_folder.Path("trace.txt");
    VisaTrace m_trace{m_tracePath};
};

TEST_F(LivePanel, OpensOnTheCardSwitchesItsRelaysAndClosesItsSessionOnExit)
{
    EXPECT_TRUE(m_boxes.Boxes().empty());
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    ASSERT_EQ(m_app.m_pInstrument->m_live, 1);
    EXPECT_EQ(Dialog().m_pAddress->m_text, "VXI0::112");
    EXPECT_EQ(Dialog().m_pLamp->m_lampColour, kGreen);
    const CapturedImage lamp = CaptureClient(*Dialog().m_pLamp);
    ASSERT_GT(lamp.width, 0);
    EXPECT_EQ(lamp.Pixel(lamp.width / 2, lamp.height / 2), kGreen);
    EXPECT_EQ(Model(), RelayStates{}) << "the card starts with every relay open";
    const std::string session = VisaTrace::Handle(m_app.m_pInstrument->m_session);
    EXPECT_EQ(m_trace.OpenObjects().size(), 2u) << "the driver's resource manager and session, nothing else";
    EXPECT_EQ(m_trace.OpenObjects().count(session), 1u);

    Dialog().Invalidate();
    Dialog().UpdateWindow();
    ClickAt(*Dialog().m_pMatrix, Crosspoint(1, 2));
    EXPECT_EQ(AfxGetWaitCursorCount(), m_waitCursor);
    SetModel(RelayStates{});
    Command(32772);
    RelayStates closed{};
    closed[4 * 1 + 2] = 1;
    EXPECT_EQ(Model(), closed) << "Sync reads the relay back from the card";
    EXPECT_TRUE(m_boxes.Boxes().empty());

    Command(32773);
    ProcessEvents();
    EXPECT_EQ(m_app.m_pMainWnd, nullptr);
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_trace.OpenObjects(), std::set<std::string>{}) << "Exit leaves a VISA object open";
    bool sessionClosed = false;
    for (const std::string& call : m_trace.Calls("viClose")) {
        sessionClosed = sessionClosed || call == "viClose(" + session + ") = VI_SUCCESS";
    }
    EXPECT_TRUE(sessionClosed) << "the driver's session is closed";
}

}  // namespace
