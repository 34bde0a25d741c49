#include "core/CardFinder.h"

#include <cstdlib>
#include <string>

#include "VisaLibraryFiles.h"
#include "core/Hex.h"
#include "core/Log.h"

namespace {

// The VISA library `file` and the rack description that simvisa reads: the one SIMVISA_CONFIG
// names (set by the library rule when the bundled simvisa is the user's VISA), else its built-in
// rack. A system VISA keeps its own configuration and reads neither.
std::string DescribeVisa(const std::string& file)
{
    const char* chosen = std::getenv("SFP_VISA_LIBRARY");
    const bool bundled =
        (chosen == nullptr || *chosen == '\0') && file.ends_with(std::string("/") + kBundledVisaFile);
    const char* description = std::getenv("SIMVISA_CONFIG");
    return "VISA " + file + (bundled ? " (the bundled simvisa: no system VISA loaded)" : "") +
           ", rack description " +
           (description != nullptr && *description != '\0'
                ? std::string(description)
                : std::string("none named (simvisa's built-in rack, or a system VISA's own configuration)"));
}

}  // namespace

FinderFailure CardFinder::Open()
{
    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        return FinderFailure::NoVisa;
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded: " + AfxLibraryFile(visaLibrary));
    m_visaInUse = DescribeVisa(AfxLibraryFile(visaLibrary));
    AfxLog(LogArea::Connect, m_visaInUse);
    // Before the resource manager opens: that is when simvisa reads its description.
    RouteSimvisaMessages(visaLibrary, m_simvisaMessages);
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
    return rmStatus < VI_SUCCESS ? FinderFailure::NoResourceManager : FinderFailure::None;
}
