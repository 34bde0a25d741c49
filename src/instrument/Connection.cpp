#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/SfpApp.h"
#include "framework/Exceptions.h"
#include "framework/Library.h"
#include "framework/Log.h"
#include "framework/MessageBox.h"
#include "framework/Styles.h"
#include "instrument/DriverInstrument.h"
#include "instrument/SelectInstrumentDlg.h"
#include "resources/Resource.h"

namespace {

// VISA's types and values as the connection uses them; the status and session types come with
// the instrument.
using ViUInt16 = std::uint16_t;
using ViInt16 = std::int16_t;
using ViUInt32 = std::uint32_t;
using ViFindList = ViSession;
using ViAttr = std::uint32_t;

constexpr ViSession VI_NULL = 0;
constexpr int kDescriptionSize = 256;  // what viFindRsrc and viFindNext may write
constexpr const char* kEveryInstrument = "?*INSTR";

constexpr ViUInt16 VI_INTF_VXI = 2;
constexpr ViUInt16 VI_INTF_GPIB_VXI = 3;

// An attribute with the type of the value that VISA writes for it: a read into a wider variable
// would leave part of it unwritten.
template <class Value>
struct Attribute {
    ViAttr id;
    const char* name;
};

constexpr Attribute<ViUInt16> kInterfaceType{0x3FFF0171, "VI_ATTR_INTF_TYPE"};
constexpr Attribute<ViUInt16> kManufacturer{0x3FFF00D9, "VI_ATTR_MANF_ID"};
constexpr Attribute<ViUInt16> kModel{0x3FFF00DF, "VI_ATTR_MODEL_CODE"};
constexpr Attribute<ViInt16> kSlot{0x3FFF00E8, "VI_ATTR_SLOT"};
constexpr Attribute<ViInt16> kLogicalAddress{0x3FFF00D5, "VI_ATTR_VXI_LA"};
constexpr Attribute<ViUInt16> kGpibPrimary{0x3FFF0172, "VI_ATTR_GPIB_PRIMARY_ADDR"};
constexpr Attribute<ViUInt16> kGpibSecondary{0x3FFF0173, "VI_ATTR_GPIB_SECONDARY_ADDR"};

// The card's identities, (manufacturer, model) in the low 12 bits of each.
struct Identity {
    ViUInt16 manufacturer;
    ViUInt16 model;
};
constexpr Identity kCardIdentities[] = {{0xFC1, 0xFF2}, {0xFFF, 0x25C}};
constexpr ViUInt16 kIdentityBits = 0x0FFF;

constexpr COLORREF kLiveLampColour = 0x00FF00;
constexpr std::int32_t kDriverTimeoutMs = 2000;
constexpr std::int32_t kGpibAddressBase = 10000;
constexpr std::size_t kCandidateGrowth = 10;

using ViOpenDefaultRMFunction = ViStatus (*)(ViSession*);
using ViFindRsrcFunction = ViStatus (*)(ViSession, const char*, ViFindList*, ViUInt32*, char*);
using ViFindNextFunction = ViStatus (*)(ViFindList, char*);
using ViOpenFunction = ViStatus (*)(ViSession, const char*, ViUInt32, ViUInt32, ViSession*);
using ViGetAttributeFunction = ViStatus (*)(ViSession, ViAttr, void*);
using ViCloseFunction = ViStatus (*)(ViSession);
using InitFunction = ViStatus (*)(const char*, ViUInt16, ViUInt16, ViSession*);
using TimeOutFunction = ViStatus (*)(ViSession, std::int32_t);

// Statuses and handles in eight digits, identities in their three.
std::string Hex(std::uint32_t value, int digits = 8)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string UpperCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The VISA functions that the connection calls, by name. viWrite, viRead and viFlush are not
// among them.
struct VisaFunctions {
    explicit VisaFunctions(HMODULE library)
        : openDefaultRM(GetProc<ViOpenDefaultRMFunction>(library, "viOpenDefaultRM")),
          findRsrc(GetProc<ViFindRsrcFunction>(library, "viFindRsrc")),
          findNext(GetProc<ViFindNextFunction>(library, "viFindNext")),
          open(GetProc<ViOpenFunction>(library, "viOpen")),
          getAttribute(GetProc<ViGetAttributeFunction>(library, "viGetAttribute")),
          close(GetProc<ViCloseFunction>(library, "viClose"))
    {
    }

    // The first function that the library lacks, or null when it has them all.
    const char* Missing() const
    {
        const struct {
            bool present;
            const char* name;
        } functions[] = {{openDefaultRM != nullptr, "viOpenDefaultRM"}, {findRsrc != nullptr, "viFindRsrc"},
                         {findNext != nullptr, "viFindNext"},           {open != nullptr, "viOpen"},
                         {getAttribute != nullptr, "viGetAttribute"},   {close != nullptr, "viClose"}};
        for (const auto& function : functions) {
            if (!function.present) {
                return function.name;
            }
        }
        return nullptr;
    }

    ViOpenDefaultRMFunction openDefaultRM;
    ViFindRsrcFunction findRsrc;
    ViFindNextFunction findNext;
    ViOpenFunction open;
    ViGetAttributeFunction getAttribute;
    ViCloseFunction close;
};

// A VISA session or find list, closed when the object goes or receives another.
class VisaObject {
public:
    explicit VisaObject(ViCloseFunction close) : m_close(close) {}
    ~VisaObject() { Close(); }
    VisaObject(const VisaObject&) = delete;
    VisaObject& operator=(const VisaObject&) = delete;

    // Where an opening call writes the new handle.
    ViSession* Receive()
    {
        Close();
        return &m_handle;
    }
    // The opening call's status, passed on. After a failure there is nothing to close, whatever
    // the call left in the handle.
    ViStatus Opened(ViStatus status)
    {
        if (status < VI_SUCCESS) {
            m_handle = VI_NULL;
        }
        return status;
    }
    ViSession Get() const { return m_handle; }
    void Close()
    {
        if (m_handle != VI_NULL) {
            m_close(m_handle);
            m_handle = VI_NULL;
        }
    }

private:
    ViCloseFunction m_close;
    ViSession m_handle = VI_NULL;
};

// The resources that may be the card: owned copies, each of exactly its length, in a list that
// starts with room for 10 and grows by 10.
class CandidateList {
public:
    // Raises CMemoryException when the memory cannot be had.
    void Append(const char* resource)
    {
        try {
            if (m_entries.size() == m_entries.capacity()) {
                m_entries.reserve(m_entries.capacity() + kCandidateGrowth);
            }
            const std::size_t size = std::strlen(resource) + 1;
            auto copy = std::make_unique_for_overwrite<char[]>(size);
            std::memcpy(copy.get(), resource, size);
            m_entries.push_back(std::move(copy));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::unique_ptr<char[]>* Entries() const { return m_entries.data(); }

private:
    std::vector<std::unique_ptr<char[]>> m_entries;
};

// The connection's work on VISA, through one resource-manager session that it closes when it goes.
class VisaSearch {
public:
    explicit VisaSearch(const VisaFunctions& visa) : m_visa(visa), m_rm(visa.close) {}

    ViStatus OpenDefaultRM() { return m_rm.Opened(m_visa.openDefaultRM(m_rm.Receive())); }

    // Every INSTR resource that VISA finds and opens, with its interface type read, that passes
    // the identity filter unless `filter` is false; in VISA's order. None when the search fails.
    void FindCandidates(bool filter, CandidateList& candidates)
    {
        char description[kDescriptionSize] = {};
        ViUInt32 count = 0;
        VisaObject findList(m_visa.close);
        const ViStatus found = findList.Opened(
            m_visa.findRsrc(m_rm.Get(), kEveryInstrument, findList.Receive(), &count, description));
        AfxLog(LogArea::Connect, std::string("viFindRsrc \"") + kEveryInstrument + "\" = " + Hex(found) +
                                     ", " + std::to_string(found < VI_SUCCESS ? 0 : count) + " resources");
        if (found < VI_SUCCESS) {
            return;
        }
        VisaObject session(m_visa.close);
        for (ViUInt32 index = 0; index < count; ++index) {
            session.Close();
            if (index > 0) {
                m_visa.findNext(findList.Get(), description);
            }
            // A library that fills the buffer to its end still leaves a terminated text here.
            description[kDescriptionSize - 1] = '\0';
            const std::string examined = "resource " + std::to_string(index) + " \"" + description + "\": ";
            const ViStatus opened =
                session.Opened(m_visa.open(m_rm.Get(), description, VI_NULL, VI_NULL, session.Receive()));
            if (opened != VI_SUCCESS) {
                AfxLog(LogArea::Connect, examined + "skipped, viOpen = " + Hex(opened));
                continue;
            }
            ViUInt16 interfaceType = 0;
            if (const ViStatus read = Read(session.Get(), kInterfaceType, &interfaceType);
                read != VI_SUCCESS) {
                AfxLog(LogArea::Connect, examined + "skipped, its interface type is not read: " + Hex(read));
                continue;
            }
            if (filter) {
                if (const std::string mismatch = IdentityMismatch(session.Get(), interfaceType);
                    !mismatch.empty()) {
                    AfxLog(LogArea::Connect, examined + "skipped, " + mismatch);
                    continue;
                }
            }
            candidates.Append(description);
            AfxLog(LogArea::Connect, examined + "candidate " + std::to_string(candidates.Count()));
        }
    }

    // Records where the card at `name` sits: its name, slot, address and interface type. The
    // session opened for it is closed again before the driver opens its own.
    void RecordResource(CSfpApp& app, const std::string& name)
    {
        VisaObject session(m_visa.close);
        // A failed open shows in the reads that follow, and in the end as a failed driver start.
        const ViStatus opened =
            session.Opened(m_visa.open(m_rm.Get(), name.c_str(), VI_NULL, VI_NULL, session.Receive()));
        app.m_resourceName = name;
        ViInt16 slot = 0;
        app.m_slot = Read(session.Get(), kSlot, &slot) < VI_SUCCESS ? -1 : static_cast<ViUInt16>(slot);
        ViInt16 logicalAddress = 0;
        app.m_addressNumber = Read(session.Get(), kLogicalAddress, &logicalAddress) < VI_SUCCESS
                                  ? -1
                                  : static_cast<ViUInt16>(logicalAddress);
        if (app.m_slot == -1 && app.m_addressNumber == -1) {
            ViUInt16 primary = 0;
            ViUInt16 secondary = 0;
            const bool primaryRead = Read(session.Get(), kGpibPrimary, &primary) == VI_SUCCESS;
            const bool secondaryRead = Read(session.Get(), kGpibSecondary, &secondary) == VI_SUCCESS;
            if (primaryRead && secondaryRead) {
                app.m_addressNumber = kGpibAddressBase + 100 * primary + secondary;
            }
        }
        ViUInt16 interfaceType = 0;
        if (Read(session.Get(), kInterfaceType, &interfaceType) == VI_SUCCESS) {
            app.m_interfaceType = interfaceType;
        }
        AfxLog(LogArea::Connect, "\"" + name + "\": viOpen = " + Hex(opened) + ", slot " +
                                     std::to_string(app.m_slot) + ", address " +
                                     std::to_string(app.m_addressNumber) + ", interface type " +
                                     std::to_string(app.m_interfaceType));
    }

private:
    template <class Value>
    ViStatus Read(ViSession session, const Attribute<Value>& attribute, Value* value)
    {
        return m_visa.getAttribute(session, attribute.id, value);
    }

    // Why an opened resource is not the card; empty when it is.
    std::string IdentityMismatch(ViSession session, ViUInt16 interfaceType)
    {
        if (interfaceType != VI_INTF_VXI && interfaceType != VI_INTF_GPIB_VXI) {
            return "interface type " + std::to_string(interfaceType) + " is neither VXI nor GPIB-VXI";
        }
        ViUInt16 manufacturer = 0;
        ViUInt16 model = 0;
        const ViStatus manufacturerRead = Read(session, kManufacturer, &manufacturer);
        const ViStatus modelRead = Read(session, kModel, &model);
        if (manufacturerRead != VI_SUCCESS || modelRead != VI_SUCCESS) {
            return "its manufacturer and model are not read: " + Hex(manufacturerRead) + ", " +
                   Hex(modelRead);
        }
        manufacturer &= kIdentityBits;
        model &= kIdentityBits;
        for (const Identity& identity : kCardIdentities) {
            if (manufacturer == identity.manufacturer && model == identity.model) {
                return {};
            }
        }
        return "manufacturer " + Hex(manufacturer, 3) + " and model " + Hex(model, 3) + " are not the card's";
    }

    const VisaFunctions& m_visa;
    VisaObject m_rm;
};

}  // namespace

// The one place where the panel reaches its card, or settles for the non-live instrument.
bool CSfpApp::ConnectInstrument()
{
    if (m_pInstrument != nullptr) {
        return false;
    }
    BeginWaitCursor();
    const auto giveUp = [this](UINT message) {
        AfxMessageBox(message, MB_OK);
        CreateNonLiveInstrument();
        return true;
    };

    HMODULE visaLibrary = LoadLibrary("VISA32.DLL");
    if (visaLibrary == nullptr) {
        AfxLog(LogArea::Connect, "VISA32.DLL did not load");
        return giveUp(IDS_NO_VISA);
    }
    AfxLog(LogArea::Connect, "VISA32.DLL loaded");
    // Held for the rest of the run: the live instrument calls into it.
    HMODULE driverLibrary = LoadLibrary("kvm4410_32.dll");
    if (driverLibrary == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll did not load");
        return giveUp(IDS_NO_DRIVER);
    }
    AfxLog(LogArea::Connect, "kvm4410_32.dll loaded");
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

    const std::string arguments = LowerCaseArguments(m_lpCmdLine);
    bool resourceOption = false;
    const std::string resource = UpperCase(OptionValue(arguments, 'a', &resourceOption));
    const auto connectTo = [&](const std::string& name) {
        search.RecordResource(*this, name);
        OpenDriverSession(name, driverLibrary);
        return true;
    };
    if (resourceOption) {
        AfxLog(LogArea::Connect, "\"" + resource + "\" named by -a: no search");
        return connectTo(resource);
    }

    const bool askAlways = HasOption(arguments, 'n');
    CandidateList candidates;
    try {
        search.FindCandidates(!askAlways, candidates);
    } catch (const CMemoryException&) {
        AfxLog(LogArea::Connect, "no memory for the candidate list");
        EndWaitCursor();
        throw;
    }
    AfxLog(LogArea::Connect, std::to_string(candidates.Count()) + " candidates");
    if (candidates.Count() == 0) {
        return giveUp(IDS_NO_INSTRUMENT);
    }
    if (candidates.Count() == 1 && !askAlways) {
        AfxLog(LogArea::Connect, std::string("\"") + candidates.Entries()[0].get() + "\", the one candidate");
        return connectTo(candidates.Entries()[0].get());
    }
    CSelectInstrumentDlg dialog(m_pMainWnd, candidates.Entries(), candidates.Count());
    if (dialog.DoModal() == IDCANCEL) {
        AfxLog(LogArea::Connect, "Select Instrument cancelled");
        CreateNonLiveInstrument();
        return true;
    }
    AfxLog(LogArea::Connect,
           "\"" + dialog.m_selection + "\" chosen of " + std::to_string(candidates.Count()));
    return connectTo(dialog.m_selection);
}

void CSfpApp::OpenDriverSession(const std::string& resourceName, HMODULE driverLibrary)
{
    const auto init = GetProc<InitFunction>(driverLibrary, "kvm4410_init");
    const auto timeOut = GetProc<TimeOutFunction>(driverLibrary, "kvm4410_timeOut");
    if (init == nullptr || timeOut == nullptr) {
        AfxLog(LogArea::Connect, "kvm4410_32.dll lacks kvm4410_init or kvm4410_timeOut");
        AfxMessageBox(IDS_NO_DRIVER, MB_OK);
        CreateNonLiveInstrument();
        return;
    }
    const ViUInt16 reset = HasOption(LowerCaseArguments(m_lpCmdLine), 'r') ? 1 : 0;
    ViSession session = VI_NULL;
    // 0: no identity query.
    const ViStatus status = init(resourceName.c_str(), 0, reset, &session);
    AfxLog(LogArea::Connect, "kvm4410_init \"" + resourceName + "\", reset " + std::to_string(reset) + " = " +
                                 Hex(status) + ", session " + Hex(session));
    if (status < VI_SUCCESS) {
        CreateNonLiveInstrument();
        return;
    }
    m_lampColour = kLiveLampColour;
    timeOut(session, kDriverTimeoutMs);
    m_pInstrument = std::make_unique<CDriverInstrument>(session, driverLibrary);
    AfxLog(LogArea::Connect, "live instrument installed");
    EndWaitCursor();
}
