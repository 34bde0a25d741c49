#include "app/SfpApp.h"
#include "framework/Library.h"
#include "framework/Log.h"
#include "framework/MessageBox.h"
#include "resources/Resource.h"

// The one place where the panel reaches its card, or settles for the non-live instrument.
bool CSfpApp::ConnectInstrument()
{
    if (m_pInstrument != nullptr) {
        return false;
    }
    BeginWaitCursor();

    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        AfxMessageBox(IDS_NO_VISA, MB_OK);
        CreateNonLiveInstrument();
        return true;
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded");

    // The search for the card and its driver session are not built yet: every other path ends
    // in the non-live panel for now.
    CreateNonLiveInstrument();
    return true;
}
