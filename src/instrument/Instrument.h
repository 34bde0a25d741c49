#pragma once
// The instrument object behind the panel. Every action on the card and every question about where
// it sits goes through exactly one of these, owned by the application object.
//
// Operations marked "throws" follow the failure protocol: the live instrument records the driver's
// status and raises CUserException for a negative one; the caller catches CUserException only,
// calls ReportInstrumentError(GetLastStatus()), ends its wait cursor and abandons the command.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/LabelsFile.h"
#include "kvm4410.h"

// Sizes of the text buffers that callers provide: the driver's own.
constexpr int kInstrumentTextSize = KVM4410_TEXT_SIZE;

class CInstrument : public LabelsCard {
public:
    virtual ~CInstrument() = default;
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    virtual void Reset();                   // throws
    virtual void SelfTest(char* text) = 0;  // throws; text: 256 characters
    virtual void Reserved1();
    virtual void Reserved2();
    virtual void Reserved3();
    virtual std::int16_t OperationComplete();  // throws
    virtual void Close();
    virtual void Reserved4();
    virtual void Reserved5(std::int32_t value);
    virtual int GetTimeout();
    virtual void ErrorQuery(std::int32_t* code, char* message);  // message: 256 characters or more
    virtual ViStatus GetLastStatus();
    virtual std::int32_t GetSlot();
    virtual std::int32_t GetAddressNumber();
    std::string GetAddressString() override;
    std::string GetLabelsFileName() override;
    virtual std::uint16_t GetInterfaceType();
    virtual void Reserved6();
    virtual void RouteOpen(int channel);                  // throws
    virtual void RouteOpenList(const char* channelList);  // throws
    virtual void RouteClose(int channel);                 // throws
    virtual void RouteClosedListQuery(char* result);      // throws; result: 256 characters

    ViSession m_session = 0;  // meaningful only while m_live is 1
    int m_live = 0;

protected:
    CInstrument() = default;

    // Logs one operation to sfp.instrument: which kind ran it, its status and, when there is one,
    // what it answered.
    void LogOperation(std::string_view operation, ViStatus status, std::string_view answer = {}) const;
};
