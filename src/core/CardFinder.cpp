/*
 * Brings up the connection's libraries in a fixed order: VISA, the card's driver, VISA's function
 * table, then the resource manager. Open() stops at the first step that fails and returns its
 * reason, so a later member is filled only if the earlier steps passed. DescribeVisaLibrary turns
 * the loaded file and the environment into the sentence that Open() logs and keeps.
 */
#include "core/CardFinder.h"

#include <cstdlib>
#include <string>

#include "VisaLibraryFiles.h"
#include "core/Hex.h"
#include "core/Log.h"

std::string DescribeVisaLibrary(const std::string& file, bool simvisa)
{
    if (!simvisa) {
        return "VISA " + file + ", with its own configuration";
    }
    const char* chosen = std::getenv("SFP_VISA_LIBRARY");
    // An empty SFP_VISA_LIBRARY counts as unset. The leading slash makes the whole file name
    // match, not just the end of a longer one.
    const bool bundled =
        (chosen == nullptr || *chosen == '\0') && file.ends_with(std::string("/") + kBundledVisaFile);
    const char* description = std::getenv("SIMVISA_CONFIG");
    return "VISA " + file + (bundled ? " (the bundled simvisa: no system VISA loaded)" : "") +
           ", rack description " +
           (description != nullptr && *description != '\0'
                ? std::string(description)
                : std::string("none named: simvisa's built-in rack"));
}

FinderFailure CardFinder::Open()
{
    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        return FinderFailure::NoVisa;
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded: " + AfxLibraryFile(visaLibrary));
    // Before the resource manager opens: that is when simvisa reads its description.
    const bool simvisa = RouteSimvisaMessages(visaLibrary, m_simvisaMessages);
    // Set before the later steps, so it still names the library when one of them fails.
    m_visaInUse = DescribeVisaLibrary(AfxLibraryFile(visaLibrary), simvisa);
    AfxLog(LogArea::Connect, m_visaInUse);
    m_driverLibrary = LoadLibrary("kvm4410_32.dll");
    if (m_driverLibrary == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll did not load");
        return FinderFailure::NoDriver;
    }
    AfxLog(LogArea::Connect, "kvm4410_32.dll loaded: " + AfxLibraryFile(m_driverLibrary));
    const VisaFunctions& visa = m_visa.emplace(visaLibrary);
    if (const char* missing = visa.Missing()) {
        AfxLog(LogArea::Connect, std::string("VISA32.DLL lacks ") + missing);
        return FinderFailure::NoVisa;
    }
    VisaSearch& search = m_search.emplace(visa);
    const ViStatus rmStatus = search.OpenDefaultRM();
    AfxLog(LogArea::Connect, "viOpenDefaultRM = " + Hex(rmStatus));
    // Only negative statuses are failures: a positive one is a VISA warning and still gives None.
    return rmStatus < VI_SUCCESS ? FinderFailure::NoResourceManager : FinderFailure::None;
}
