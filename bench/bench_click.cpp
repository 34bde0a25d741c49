// One click on a crosspoint of the panel on the in-process simulated card, as the program runs it:
// from the mouse release to the end of the incremental paint that it brings, the driver's command
// to the card included. The press before it, and its paint, are outside the figure.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/SfpApp.h"
#include "framework/System.h"
#include "framework/testing/Input.h"
#include "panel/PanelDlg.h"
#include "support/Crosspoint.h"
#include "support/TempFolder.h"

namespace {

void BM_ClickOnSimulatedCard(benchmark::State& state)
{
    // The bundled card, with a state folder of its own so that no run finds another's relays.
    const TempFolder folder;
    setenv("XDG_STATE_HOME", folder.Path("state").c_str(), 1);
    unsetenv("SIMVISA_CONFIG");
    setenv("SFP_VISA_LIBRARY", SFP_BENCH_LIB_DIR "/libsimvisa.so", 0);
    setenv("SFP_DRIVER_LIBRARY", SFP_BENCH_LIB_DIR "/libkvm4410_32.so", 0);
    AfxSetScreenSizeForTesting(1024, 768);
    CSfpApp app;
    app.InitInstance();
    ProcessEvents();
    if (app.m_pInstrument == nullptr || app.m_pInstrument->m_live != 1 || app.m_pMainPanel == nullptr ||
        app.m_pMainPanel->m_pDialog == nullptr) {
        state.SkipWithError("the panel did not come up live on the simulated card");
    } else {
        // Painted once, so that the matrix knows where its crosspoints are.
        CPanelDlg& dialog = *app.m_pMainPanel->m_pDialog;
        dialog.Invalidate();
        dialog.UpdateWindow();
        CSwitchMatrix& matrix = *dialog.m_pMatrix;
        const CPoint point = CrosspointCentre(matrix, 1, 2);
        // The card keeps its relays from one run of this function to the next.
        const bool closedBefore = matrix.m_crosspoint[1][2] != 0;
        for (auto _ : state) {
            state.PauseTiming();
            PressAt(matrix, point);
            ProcessEvents();
            state.ResumeTiming();
            // The release runs the click; the paint it asks for runs with the events it leaves.
            ReleaseAt(matrix, point);
            ProcessEvents();
        }
        // Each click toggles the relay: a run that switched nothing measured nothing.
        const bool closed = matrix.m_crosspoint[1][2] != 0;
        if (closed != (closedBefore != (state.iterations() % 2 == 1))) {
            state.SkipWithError("the clicks did not switch the relay");
        }
    }
    if (app.m_pMainWnd != nullptr) {
        app.m_pMainWnd->DestroyWindow();
    }
    ProcessEvents();
    AfxSetScreenSizeForTesting(0, 0);
}
BENCHMARK(BM_ClickOnSimulatedCard)->Unit(benchmark::kMicrosecond);

}  // namespace
