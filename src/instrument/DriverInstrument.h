#pragma once
// The live instrument: it holds a session of the card's instrument driver and turns each
// operation into one call of the driver's exported functions, keeping the status of the last
// call for the caller's failure handling.
//
// The entry points are looked up by name when the object is made (core/DriverFunctions.h). One
// that the driver lacks is never called: its operation records VI_ERROR_NSUP_OPER instead and fails as any
// other does. The object owns the session (its destruction closes it) but not the library, which stays loaded
// for the rest of the run.

#include <cstdint>
#include <string>

#include "core/DriverFunctions.h"
#include "core/Library.h"
#include "instrument/Instrument.h"

class CDriverInstrument : public CInstrument {
public:
    CDriverInstrument(ViSession session, HMODULE driverLibrary);
    ~CDriverInstrument() override;

    void Reset() override;                                        // throws
    void SelfTest(char* text) override;                           // throws; "%d, %s", 256 characters
    std::int16_t OperationComplete() override;                    // throws
    void Close() override;                                        // status neither kept nor tested
    void ErrorQuery(std::int32_t* code, char* message) override;  // never throws; shows a time-out
    ViStatus GetLastStatus() override;
    std::int32_t GetSlot() override;
    std::int32_t GetAddressNumber() override;
    std::string GetAddressString() override;
    std::string GetLabelsFileName() override;
    std::uint16_t GetInterfaceType() override;
    void RouteOpen(int channel) override;                  // throws
    void RouteOpenList(const char* channelList) override;  // throws
    void RouteClose(int channel) override;                 // throws
    void RouteClosedListQuery(char* result) override;      // throws; result: 256 characters

private:
    // The driver's status for this session's call, or VI_ERROR_NSUP_OPER when it lacks the function.
    template <class Function, class... Arguments>
    ViStatus Call(const char* name, Function function, Arguments... arguments);
    // Keeps the status; raises CUserException for a negative one.
    void RecordAndRaise(ViStatus status);

    DriverFunctions m_driver;
    ViStatus m_lastStatus = VI_SUCCESS;
};
