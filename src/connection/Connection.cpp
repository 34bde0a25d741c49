/*
 * Decides which card to open, and turns a failed search or a cancelled choice into a non-live
 * result. Search loads the libraries through the finder, then takes the named resource, the single
 * candidate or the user's choice and hands it to OpenDriverSession. The location travels by value
 * and is moved into whichever result is returned.
 */
#include "connection/Connection.h"

#include <string>
#include <utility>

#include "connection/DriverSession.h"
#include "connection/SelectInstrumentDlg.h"
#include "core/CandidateList.h"
#include "core/CardFinder.h"
#include "core/Exceptions.h"
#include "core/Library.h"
#include "core/Log.h"
#include "core/VisaSearch.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "framework/WaitCursor.h"
#include "resources/Resource.h"

namespace {

ConnectionResult Search(const ConnectionOptions& options, CWnd* parent, CardLocation location)
{
    // Moves the location out, so it may run only once; each use returns its result at once.
    const auto giveUp = [&location](UINT message) {
        AfxMessageBox(message, MB_OK);
        return NonLiveConnection(std::move(location));
    };

    CardFinder finder;
    switch (finder.Open()) {
        case FinderFailure::None:
            break;
        case FinderFailure::NoVisa:
            return giveUp(IDS_NO_VISA);
        case FinderFailure::NoDriver:
            return giveUp(IDS_NO_DRIVER);
        case FinderFailure::NoResourceManager:
            return giveUp(IDS_NO_RESOURCE_MANAGER);
    }
    // The driver stays loaded for the rest of the run: the live instrument calls into it.
    HMODULE driverLibrary = finder.DriverLibrary();
    VisaSearch& search = finder.Search();

    // RecordResource has to come first, since the next statement moves the location away; a
    // session that fails to open still passes the recorded location on.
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
    // With askAlways a single candidate still goes to the dialog: one entry connects directly only
    // when the flag is off, while two or more ask either way.
    if (candidates.Count() == 1 && !options.askAlways) {
        AfxLog(LogArea::Connect, std::string("\"") + candidates.Entries()[0].get() + "\", the one candidate");
        return connectTo(candidates.Entries()[0].get());
    }
    // The dialog borrows the entries, so the candidate list must outlive it.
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
    // Its destructor ends the wait cursor on every way out, a thrown CMemoryException included.
    const CWaitCursor wait;
    return Search(options, parent, std::move(location));
}
