/*
 * Loads a VISA library and asks LAN instruments who they are. Open must succeed first: it looks up
 * the functions and opens the resource manager that SearchHosts and Identify work with.
 * SearchHosts turns VISA's resource list into host names, and Identify opens one resource, sends
 * *IDN? and returns the answer or the reason there is none. When the library is simvisa, its
 * messages arrive through TakeSimvisaMessage, which leaves the cause of a failed open in a global
 * for Identify to pick up.
 */
#include "ctl/LanProbe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "VisaLibraryFiles.h"
#include "core/CardFinder.h"
#include "core/Hex.h"
#include "core/Installation.h"
#include "core/Log.h"
#include "core/SimvisaMessages.h"
#include "ctl/Say.h"

namespace {

// In VISA's patterns '?' is any one character and '*' repeats the one before it, so this matches
// the INSTR resources of each TCPIP board.
constexpr const char* kLanInstruments = "TCPIP?*::INSTR";
constexpr std::string_view kIdentityQuery = "*IDN?\n";
// An identity is a line of a few dozen characters; a longer answer is cut here.
constexpr ViUInt32 kMaxIdentity = 256;

// The host of a TCPIP resource name ("TCPIP0::HOST::...", an IPv6 host in brackets); empty when
// `name` is none.
std::string HostOf(std::string_view name)
{
    const std::size_t first = name.find("::");
    if (first == std::string_view::npos) {
        return {};
    }
    std::string_view rest = name.substr(first + 2);
    // With a bracket, the "::" inside an IPv6 address doesn't end the host. If the closing bracket
    // is missing, npos + 1 wraps to 0 and the host is empty; if no "::" follows, min takes the
    // rest of the name.
    const std::size_t end = rest.starts_with('[') ? rest.find(']') + 1 : rest.find("::");
    return std::string(rest.substr(0, std::min(end, rest.size())));
}

// simvisa's line for the last open that failed, and whether its other messages are said: one
// probe at a time in the process, and simvisa's sink is a function without a context.
std::string g_openFailure;
bool g_sayNotices = false;

// The line of a failed open is kept, not said, because Identify puts it into its answer.
void TakeSimvisaMessage(const SimvisaMessage& message)
{
    if (message.openFailure) {
        g_openFailure = message.text;
    } else if (g_sayNotices) {
        Say(std::string(message.text));
    }
}

// The cause that simvisa's line gives ("simvisa: NAME does not open: CAUSE"), or the line itself.
std::string CauseOf(const std::string& line)
{
    constexpr std::string_view kMarker = " does not open: ";
    const std::size_t marker = line.find(kMarker);
    return marker == std::string::npos ? line : line.substr(marker + kMarker.size());
}

}  // namespace

bool LanProbe::Open(bool verbose, std::string& error)
{
    HMODULE library = nullptr;
    // The first library that loads is used; later ones aren't tried, even if this one turns out to
    // lack a function.
    for (const std::string& file : VisaLibraryFiles(AfxInstalledLibraryFolder(), BundledVisa::Always)) {
        library = LoadLibrary(file.c_str());
        if (library != nullptr) {
            break;
        }
    }
    if (library == nullptr) {
        error = "could not find VISA (SFP_VISA_LIBRARY, else libvisa.so, else the bundled simvisa)";
        return false;
    }
    m_visaFile = AfxLibraryFile(library);
    g_sayNotices = verbose;
    const bool simvisa = RouteSimvisaMessages(library, TakeSimvisaMessage);
    if (verbose) {
        Say(DescribeVisaLibrary(m_visaFile, simvisa));
    }
    const VisaFunctions& visa = m_visa.emplace(library);
    m_write = GetProc(library, LOOKUP_NAME(viWrite));
    m_read = GetProc(library, LOOKUP_NAME(viRead));
    m_setAttribute = GetProc(library, LOOKUP_NAME(viSetAttribute));
    m_statusDesc = GetProc(library, LOOKUP_NAME(viStatusDesc));
    if (const char* missing = visa.Missing()) {
        error = "the VISA library " + m_visaFile + " lacks " + missing;
        return false;
    }
    // viStatusDesc is left out of this test, because Describe can do without it and gives the bare
    // code.
    if (m_write == nullptr || m_read == nullptr || m_setAttribute == nullptr) {
        error = "the VISA library " + m_visaFile + " lacks viWrite, viRead or viSetAttribute";
        return false;
    }
    VisaObject& rm = m_rm.emplace(visa.close);
    // VISA's errors are negative and its warnings positive, so only a status below VI_SUCCESS is a
    // failure.
    if (const ViStatus opened = rm.Opened(visa.openDefaultRM(rm.Receive())); opened < VI_SUCCESS) {
        error = "VISA's resource manager did not open: " + Describe(opened);
        return false;
    }
    return true;
}

std::vector<std::string> LanProbe::SearchHosts()
{
    std::vector<std::string> hosts;
    char name[VI_FIND_BUFLEN] = {};
    ViUInt32 count = 0;
    VisaObject list(m_visa->close);
    const ViStatus found =
        list.Opened(m_visa->findRsrc(m_rm->Get(), kLanInstruments, list.Receive(), &count, name));
    AfxLog(LogArea::Connect, std::string("viFindRsrc \"") + kLanInstruments + "\" = " + Hex(found));
    for (ViUInt32 index = 0; found >= VI_SUCCESS && index < count; ++index) {
        // viFindRsrc has already put the first name into the buffer, so viFindNext is called from
        // the second on. If it fails, the hosts so far are kept.
        if (index > 0 && m_visa->findNext(list.Get(), name) < VI_SUCCESS) {
            break;
        }
        name[VI_FIND_BUFLEN - 1] = '\0';
        std::string host = HostOf(name);
        // A host may turn up once for each of its devices; it is listed once, in the order found.
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
            hosts.push_back(std::move(host));
        }
    }
    return hosts;
}

// Each return leaves either an identity or a failure text, and callers tell success by the
// identity.
DeviceAnswer LanProbe::Identify(const std::string& resource)
{
    DeviceAnswer answer;
    answer.resource = resource;
    VisaObject session(m_visa->close);
    // Without this, a cause left by an earlier probe could be given for this one.
    g_openFailure.clear();
    const ViStatus opened =
        session.Opened(m_visa->open(m_rm->Get(), resource.c_str(), VI_NULL, VI_NULL, session.Receive()));
    if (opened < VI_SUCCESS) {
        answer.status = opened;
        answer.failure =
            "did not open: " + (g_openFailure.empty() ? Describe(opened)
                                                      : CauseOf(g_openFailure) + " (" +
                                                            Hex(static_cast<std::uint32_t>(opened)) + ")");
        return answer;
    }
    answer.opened = true;
    // Set once the session is open, so it bounds the write and the read but not the open itself.
    m_setAttribute(session.Get(), VI_ATTR_TMO_VALUE, kProbeTimeoutMs);
    ViUInt32 written = 0;
    const auto* query = reinterpret_cast<const unsigned char*>(kIdentityQuery.data());
    if (const ViStatus wrote =
            m_write(session.Get(), query, static_cast<ViUInt32>(kIdentityQuery.size()), &written);
        wrote < VI_SUCCESS) {
        answer.status = wrote;
        answer.failure = "took no *IDN?: " + Describe(wrote);
        return answer;
    }
    std::array<unsigned char, kMaxIdentity> buffer{};
    ViUInt32 count = 0;
    const ViStatus read = m_read(session.Get(), buffer.data(), kMaxIdentity, &count);
    std::string identity(reinterpret_cast<const char*>(buffer.data()), std::min(count, kMaxIdentity));
    // For an answer of line ends alone, npos + 1 is 0 and the whole text is erased.
    identity.erase(identity.find_last_not_of("\r\n") + 1);
    // An empty answer fails here even when the read succeeded, so the status beside the failure
    // need not be an error code.
    if (read < VI_SUCCESS || identity.empty()) {
        answer.status = read;
        answer.failure = "did not answer *IDN?: " + Describe(read);
        return answer;
    }
    answer.identity = std::move(identity);
    return answer;
}

std::string LanProbe::Describe(ViStatus status) const
{
    char text[VI_FIND_BUFLEN] = {};
    // The description needs an open session, here the resource manager's; without it or the
    // function, the hexadecimal code stands alone.
    if (m_statusDesc != nullptr && m_rm && m_statusDesc(m_rm->Get(), status, text) >= VI_SUCCESS) {
        text[VI_FIND_BUFLEN - 1] = '\0';
        return std::string(text) + " (" + Hex(static_cast<std::uint32_t>(status)) + ")";
    }
    return Hex(static_cast<std::uint32_t>(status));
}
