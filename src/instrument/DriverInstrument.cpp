/*
 * Carries out the panel's operations on one driver session. Driver operations go through Call,
 * which adds the session and logs the status; most then pass that status to RecordAndRaise, so a
 * caller that catches the exception can still read it with GetLastStatus. Close and ErrorQuery
 * skip the raise. Questions about slot, address, labels file and interface type go to the
 * application object without a driver call.
 */
#include "instrument/DriverInstrument.h"

#include <cstdio>
#include <string>

#include "app/SfpApp.h"
#include "core/Exceptions.h"
#include "core/Log.h"
#include "framework/MessageBox.h"
#include "resources/Resource.h"

namespace {

// The channel list of the whole matrix, and the room the query gets for it.
constexpr const char* kWholeMatrix = "00:33";
constexpr int kChannelListSize = 48;

}  // namespace

CDriverInstrument::CDriverInstrument(ViSession session, HMODULE driverLibrary) : m_driver(driverLibrary)
{
    // m_live and m_session change together, because the session number means something only while
    // m_live is 1.
    if (m_live == 0) {
        m_live = 1;
        m_session = session;
    }
}

CDriverInstrument::~CDriverInstrument()
{
    // This class's own Close, as a destructor calls it: the session ends with the object.
    CDriverInstrument::Close();
}

template <class Function, class... Arguments>
ViStatus CDriverInstrument::Call(const char* name, Function function, Arguments... arguments)
{
    // A missing entry point yields a negative status here, so callers need no null check of their
    // own.
    const ViStatus status = function != nullptr ? function(m_session, arguments...) : VI_ERROR_NSUP_OPER;
    if (AfxLogEnabled(LogArea::Instrument)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s%s = 0x%08X", name, function != nullptr ? "" : " (missing)",
                      static_cast<unsigned>(status));
        AfxLog(LogArea::Instrument, text);
    }
    return status;
}

void CDriverInstrument::RecordAndRaise(ViStatus status)
{
    // Stored before the throw, or the catcher would read the previous call's status. Positive
    // statuses are kept too but do not raise.
    m_lastStatus = status;
    if (status < VI_SUCCESS) {
        AfxThrowUserException();
    }
}

void CDriverInstrument::Reset()
{
    RecordAndRaise(Call("kvm4410_reset", m_driver.reset));
}

void CDriverInstrument::SelfTest(char* text)
{
    text[0] = '\0';
    std::int16_t result = 0;
    char message[kInstrumentTextSize] = {};
    RecordAndRaise(Call("kvm4410_self_test", m_driver.selfTest, &result, message));
    // "%d, %s" of a message that may fill the driver's whole buffer: cut to the caller's 256 characters.
    message[kInstrumentTextSize - 1] = '\0';
    // The prefix can push a full message past the buffer: "0, " plus 255 characters makes 258, of
    // which 255 and the terminator are kept.
    const std::string formatted = std::to_string(result) + ", " + message;
    std::snprintf(text, kInstrumentTextSize, "%s", formatted.c_str());
}

std::int16_t CDriverInstrument::OperationComplete()
{
    std::int16_t answer = 0;
    RecordAndRaise(Call("kvm4410_opc_Q", m_driver.opcQ, &answer));
    return answer;
}

void CDriverInstrument::Close()
{
    // The status is dropped, so m_lastStatus still holds the preceding operation's result.
    Call("kvm4410_close", m_driver.close);
}

void CDriverInstrument::ErrorQuery(std::int32_t* code, char* message)
{
    message[0] = '\0';
    // Overwrites the failed operation's status, so a caller must read that first.
    // ReportInstrumentError checks the new one after each query to end its loop.
    m_lastStatus = Call("kvm4410_error_query", m_driver.errorQuery, code, message);
    if (m_lastStatus == VI_ERROR_TMO) {
        AfxMessageBox(IDS_TIME_OUT, MB_OK);
    }
}

ViStatus CDriverInstrument::GetLastStatus()
{
    return m_lastStatus;
}

std::int32_t CDriverInstrument::GetSlot()
{
    return SfpApp().GetSlot();
}

std::int32_t CDriverInstrument::GetAddressNumber()
{
    return SfpApp().GetAddressNumber();
}

std::string CDriverInstrument::GetAddressString()
{
    return SfpApp().GetAddressString();
}

std::string CDriverInstrument::GetLabelsFileName()
{
    return SfpApp().GetLabelsFileName();
}

std::uint16_t CDriverInstrument::GetInterfaceType()
{
    return SfpApp().GetInterfaceType();
}

void CDriverInstrument::RouteOpen(int channel)
{
    RecordAndRaise(Call("kvm4410_routOpen", m_driver.routOpen, static_cast<std::int32_t>(channel)));
}

void CDriverInstrument::RouteOpenList(const char* channelList)
{
    RecordAndRaise(Call("kvm4410_routOpenList", m_driver.routOpenList, channelList));
}

void CDriverInstrument::RouteClose(int channel)
{
    RecordAndRaise(Call("kvm4410_routClos", m_driver.routClos, static_cast<std::int32_t>(channel)));
}

void CDriverInstrument::RouteClosedListQuery(char* result)
{
    // Leaves an empty string for the caller when the driver lacks the function.
    result[0] = '\0';
    char list[kChannelListSize];
    std::snprintf(list, sizeof list, "%s", kWholeMatrix);
    RecordAndRaise(
        Call("kvm4410_routClosList_Q", m_driver.routClosListQ, static_cast<const char*>(list), result));
}
