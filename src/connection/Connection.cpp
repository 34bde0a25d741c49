#include "connection/Connection.h"

#include <string>
#include <utility>

#include "connection/DriverSession.h"
#include "connection/SelectInstrumentDlg.h"
#include "core/CandidateList.h"
#include "core/Exceptions.h"
#include "core/Hex.h"
#include "core/Library.h"
#include "core/Log.h"
#include "core/VisaFunctions.h"
#include "core/VisaSearch.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "resources/Resource.h"

namespace {

ConnectionResult Search(const ConnectionOptions& options, CWnd* parent, CardLocation location)
{
    const auto giveUp = [&location](UINT message) {
        AfxMessageBox(message, MB_OK);
        return NonLiveConnection(std::move(location));
    };

    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        return giveUp(IDS_NO_VISA);
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded: " + AfxLibraryFile(visaLibrary));
    // Held for the rest of the run: the live instrument calls into it.
    HMODULE driverLibrary = LoadLibrary("kvm4410_32.dll");
    if (driverLibrary == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll did not load");
        return giveUp(IDS_NO_DRIVER);
    }
    AfxLog(LogArea::Connect, "kvm4410_32.dll loaded: " + AfxLibraryFile(driverLibrary));
    const VisaFunctions visa(visaLibrary);
    if (const char* missing = visa.Missing()) {
        AfxLog(LogArea::Connect, std::string("VISA32.DLL lacks ") + missing);
        return giveUp(IDS_NO_VISA);
    }

    VisaSearch search(visa);
    const ViStatus rmStatus = search.OpenDefaultRM();
    AfxLog(LogArea::Connect, "viOpenDefaultRM = " + Hex(rmStatus));
    if (rmStatus < VI_SUCCESS) {
        return giveUp(IDS_NO_RESOURCE_MANAGER);
    }

    const auto connectTo = [&](const std::string& name) {
        search.RecordResource(name, location);
        return OpenDriverSession(name, driverLibrary, options.reset, std::move(location));
    };
    if (options.resourceNamed) {
        AfxLog(LogArea::Connect, "\"" + options.resource + "\" named by -a: no search");
        return connectTo(options.resource);
    }

    CandidateList candidates;
    try {
        search.FindCandidates(!options.askAlways, candidates);
    } catch (const CMemoryException&) {
        AfxLog(LogArea::Connect, "no memory for the candidate list");
        throw;
    }
    AfxLog(LogArea::Connect, std::to_string(candidates.Count()) + " candidates");
    if (candidates.Count() == 0) {
        return giveUp(IDS_NO_INSTRUMENT);
    }
    if (candidates.Count() == 1 && !options.askAlways) {
        AfxLog(LogArea::Connect, std::string("\"") + candidates.Entries()[0].get() + "\", the one candidate");
        return connectTo(candidates.Entries()[0].get());
    }
    CSelectInstrumentDlg dialog(parent, candidates.Entries(), candidates.Count());
    if (dialog.DoModal() == IDCANCEL) {
        AfxLog(LogArea::Connect, "Select Instrument cancelled");
        return NonLiveConnection(std::move(location));
    }
    AfxLog(LogArea::Connect,
           "\"" + dialog.m_selection + "\" chosen of " + std::to_string(candidates.Count()));
    return connectTo(dialog.m_selection);
}

}  // namespace

ConnectionResult Connect(const ConnectionOptions& options, CWnd* parent, CardLocation location)
{
    const CWaitCursor wait;
    return Search(options, parent, std::move(location));
}
