#include "core/VisaSearch.h"

#include <optional>
#include <string>

#include "core/Hex.h"
#include "core/Log.h"

namespace {

constexpr const char* kEveryInstrument = "?*INSTR";

// An attribute with the type of the value that VISA writes for it: a read into a wider variable
// would leave part of it unwritten.
template <class Value>
struct Attribute {
    ViAttr id;
};

constexpr Attribute<ViUInt16> kInterfaceType{VI_ATTR_INTF_TYPE};
constexpr Attribute<ViUInt16> kManufacturer{VI_ATTR_MANF_ID};
constexpr Attribute<ViUInt16> kModel{VI_ATTR_MODEL_CODE};
constexpr Attribute<ViInt16> kSlot{VI_ATTR_SLOT};
constexpr Attribute<ViInt16> kLogicalAddress{VI_ATTR_VXI_LA};
constexpr Attribute<ViUInt16> kGpibPrimary{VI_ATTR_GPIB_PRIMARY_ADDR};
constexpr Attribute<ViUInt16> kGpibSecondary{VI_ATTR_GPIB_SECONDARY_ADDR};

// The card's identities, (manufacturer, model) in the low 12 bits of each.
struct Identity {
    ViUInt16 manufacturer;
    ViUInt16 model;
};
constexpr Identity kCardIdentities[] = {{0xFC1, 0xFF2}, {0xFFF, 0x25C}};
constexpr ViUInt16 kIdentityBits = 0x0FFF;

// A GPIB-VXI card without slot and logical address is known by its GPIB addresses, above every
// logical address.
constexpr std::int32_t kGpibAddressBase = 10000;
constexpr std::int32_t kGpibPrimaryWeight = 100;

template <class Value>
ViStatus Read(const VisaFunctions& visa, ViSession session, Attribute<Value> attribute, Value* value)
{
    return visa.getAttribute(session, attribute.id, value);
}

// The value, when its read gives VI_SUCCESS itself: a warning (VI_WARN_NULL_OBJECT for a session
// that did not open, say) is no value either.
template <class Value>
std::optional<Value> ReadValue(const VisaFunctions& visa, ViSession session, Attribute<Value> attribute)
{
    Value value{};
    if (Read(visa, session, attribute, &value) != VI_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// A number read, or "unknown" when it was not.
std::string Known(std::int32_t value, bool known)
{
    return known ? std::to_string(value) : "unknown";
}

// Why an opened resource is not the card; empty when it is.
std::string IdentityMismatch(const VisaFunctions& visa, ViSession session, ViUInt16 interfaceType)
{
    if (interfaceType != VI_INTF_VXI && interfaceType != VI_INTF_GPIB_VXI) {
        return "interface type " + std::to_string(interfaceType) + " is neither VXI nor GPIB-VXI";
    }
    ViUInt16 manufacturer = 0;
    ViUInt16 model = 0;
    const ViStatus manufacturerRead = Read(visa, session, kManufacturer, &manufacturer);
    const ViStatus modelRead = Read(visa, session, kModel, &model);
    if (manufacturerRead != VI_SUCCESS || modelRead != VI_SUCCESS) {
        return "its manufacturer and model are not read: " + Hex(manufacturerRead) + ", " + Hex(modelRead);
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

}  // namespace

ViStatus VisaSearch::OpenDefaultRM()
{
    return m_rm.Opened(m_visa.openDefaultRM(m_rm.Receive()));
}

void VisaSearch::FindCandidates(bool filter, CandidateList& candidates)
{
    char description[VI_FIND_BUFLEN] = {};
    ViUInt32 count = 0;
    VisaObject findList(m_visa.close);
    const ViStatus found = findList.Opened(
        m_visa.findRsrc(m_rm.Get(), kEveryInstrument, findList.Receive(), &count, description));
    AfxLog(LogArea::Connect, std::string("viFindRsrc \"") + kEveryInstrument + "\" = " + Hex(found) + ", " +
                                 std::to_string(found < VI_SUCCESS ? 0 : count) + " resources");
    if (found < VI_SUCCESS) {
        return;
    }
    VisaObject session(m_visa.close);
    for (ViUInt32 index = 0; index < count; ++index) {
        session.Close();
        // A failed viFindNext leaves the previous description in the buffer: the list has nothing
        // more to give, and that resource has been examined already.
        if (index > 0) {
            if (const ViStatus next = m_visa.findNext(findList.Get(), description); next < VI_SUCCESS) {
                AfxLog(LogArea::Connect, "resource " + std::to_string(index) + ": viFindNext = " + Hex(next) +
                                             ", the search ends");
                break;
            }
        }
        // A library that fills the buffer to its end still leaves a terminated text here.
        description[VI_FIND_BUFLEN - 1] = '\0';
        const std::string examined = "resource " + std::to_string(index) + " \"" + description + "\": ";
        const ViStatus opened =
            session.Opened(m_visa.open(m_rm.Get(), description, VI_NULL, VI_NULL, session.Receive()));
        if (opened != VI_SUCCESS) {
            AfxLog(LogArea::Connect, examined + "skipped, viOpen = " + Hex(opened));
            continue;
        }
        ViUInt16 interfaceType = 0;
        if (const ViStatus read = Read(m_visa, session.Get(), kInterfaceType, &interfaceType);
            read != VI_SUCCESS) {
            AfxLog(LogArea::Connect, examined + "skipped, its interface type is not read: " + Hex(read));
            continue;
        }
        if (filter) {
            if (const std::string mismatch = IdentityMismatch(m_visa, session.Get(), interfaceType);
                !mismatch.empty()) {
                AfxLog(LogArea::Connect, examined + "skipped, " + mismatch);
                continue;
            }
        }
        candidates.Append(description);
        AfxLog(LogArea::Connect, examined + "candidate " + std::to_string(candidates.Count()));
    }
}

void VisaSearch::RecordResource(const std::string& name, CardLocation& location)
{
    VisaObject session(m_visa.close);
    // A failed open shows in the reads that follow, and in the end as a failed driver start.
    const ViStatus opened =
        session.Opened(m_visa.open(m_rm.Get(), name.c_str(), VI_NULL, VI_NULL, session.Receive()));
    location.resourceName = name;
    const std::optional<ViInt16> slot = ReadValue(m_visa, session.Get(), kSlot);
    location.slot = slot ? static_cast<ViUInt16>(*slot) : -1;
    const std::optional<ViInt16> logicalAddress = ReadValue(m_visa, session.Get(), kLogicalAddress);
    location.addressNumber = logicalAddress ? static_cast<ViUInt16>(*logicalAddress) : -1;
    if (!slot && !logicalAddress) {
        const std::optional<ViUInt16> primary = ReadValue(m_visa, session.Get(), kGpibPrimary);
        const std::optional<ViUInt16> secondary = ReadValue(m_visa, session.Get(), kGpibSecondary);
        if (primary && secondary) {
            location.addressNumber = kGpibAddressBase + kGpibPrimaryWeight * *primary + *secondary;
        }
    }
    if (const std::optional<ViUInt16> interfaceType = ReadValue(m_visa, session.Get(), kInterfaceType)) {
        location.interfaceType = *interfaceType;
        location.interfaceTypeRead = true;
    }
    AfxLog(LogArea::Connect, "\"" + name + "\": viOpen = " + Hex(opened) + ", slot " +
                                 Known(location.slot, location.slot != -1) + ", address " +
                                 Known(location.addressNumber, location.addressNumber != -1) +
                                 ", interface type " +
                                 Known(location.interfaceType, location.interfaceTypeRead));
}
