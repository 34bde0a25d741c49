/*
 * Open runs its steps in a fixed order and returns at the first failure, so the result names the
 * earliest step that failed. The libraries come first, then the function table built from VISA,
 * then the search built on that table.
 */
#include "core/CardFinder.h"

#include <string>

#include "core/Hex.h"
#include "core/Log.h"

FinderFailure CardFinder::Open()
{
    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        return FinderFailure::NoVisa;
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded: " + AfxLibraryFile(visaLibrary));
    m_driverLibrary = LoadLibrary("kvm4410_32.dll");
    if (m_driverLibrary == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll did not load");
        return FinderFailure::NoDriver;
    }
    AfxLog(LogArea::Connect, "kvm4410_32.dll loaded: " + AfxLibraryFile(m_driverLibrary));
    const VisaFunctions& visa = m_visa.emplace(visaLibrary);
    // Checked before the search exists, because the search calls these functions.
    if (const char* missing = visa.Missing()) {
        AfxLog(LogArea::Connect, std::string("VISA32.DLL lacks ") + missing);
        return FinderFailure::NoVisa;
    }
    VisaSearch& search = m_search.emplace(visa);
    const ViStatus rmStatus = search.OpenDefaultRM();
    AfxLog(LogArea::Connect, "viOpenDefaultRM = " + Hex(rmStatus));
    // Negative statuses are errors; zero and positive completion codes count as success.
    return rmStatus < VI_SUCCESS ? FinderFailure::NoResourceManager : FinderFailure::None;
}
