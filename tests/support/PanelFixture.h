#pragma once
// The program brought up as its start-up does, on a 1024 x 768 screen, with every message box
// recorded; and what the tests read back from the running panel.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/MainWnd.h"
#include "app/SfpApp.h"
#include "controls/SwitchMatrix.h"
#include "framework/Help.h"
#include "framework/System.h"
#include "framework/WaitCursor.h"
#include "framework/testing/Input.h"
#include "framework/testing/Recorders.h"
#include "panel/Pan1Obj.h"
#include "panel/PanelDlg.h"
#include "support/Crosspoint.h"

using RelayStates = std::array<int, kCrosspointCount>;

class PanelFixture : public testing::Test {
protected:
    void TearDown() override
    {
        if (m_app.m_pMainWnd != nullptr) {
            m_app.m_pMainWnd->DestroyWindow();
        }
        ProcessEvents();
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
        AfxSetScreenSizeForTesting(0, 0);
    }

    // The start-up with `instrument` in place of the connection's (none: the connection runs).
    void Start(std::unique_ptr<CInstrument> instrument = nullptr)
    {
        AfxSetScreenSizeForTesting(1024, 768);
        m_waitCursor = AfxGetWaitCursorCount();
        m_app.m_pInstrument = std::move(instrument);
        ASSERT_TRUE(m_app.InitInstance());
        ProcessEvents();
        ASSERT_NE(m_app.m_pMainWnd, nullptr);
        ASSERT_NE(m_app.m_pMainPanel, nullptr);
        ASSERT_NE(m_app.m_pMainPanel->m_pDialog, nullptr);
    }

    CMainWnd& MainWnd() { return static_cast<CMainWnd&>(*m_app.m_pMainWnd); }
    CPan1Obj& Panel() { return static_cast<CPan1Obj&>(*m_app.m_pMainPanel); }
    CPanelDlg& Dialog() { return *m_app.m_pMainPanel->m_pDialog; }

    void Command(UINT command)
    {
        ASSERT_TRUE(TriggerMenuCommand(MainWnd(), command)) << "menu item " << command;
    }

    void SetModel(const RelayStates& states) { Panel().SetRelayStates(states.data()); }
    RelayStates Model()
    {
        RelayStates states{};
        for (int i = 0; i < kCrosspointCount; ++i) {
            states[i] = Panel().m_relay[i / kMatrixSize][i % kMatrixSize];
        }
        return states;
    }
    // What the matrix of the shown panel holds, 1 for closed.
    RelayStates Matrix()
    {
        RelayStates states{};
        for (int i = 0; i < kCrosspointCount; ++i) {
            states[i] = Dialog().m_pMatrix->m_crosspoint[i / kMatrixSize][i % kMatrixSize] != 0 ? 1 : 0;
        }
        return states;
    }

    // The centre of crosspoint (row, column) in the matrix as it was last painted.
    CPoint Crosspoint(int row, int column) { return CrosspointCentre(*Dialog().m_pMatrix, row, column); }

    MessageBoxRecorder m_boxes;
    CSfpApp m_app;
    int m_waitCursor = 0;
};
