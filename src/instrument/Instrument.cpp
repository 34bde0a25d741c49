/*
 * Supplies the default behaviour of an instrument: operations report success and queries give
 * fixed answers, with no hardware involved. Each method hands its name, status and any answer to
 * LogOperation, which writes one line when instrument logging is on. A derived class replaces what
 * it needs; CDriverInstrument leaves the Reserved methods and GetTimeout as they are here, so
 * these also run for a live instrument.
 */
#include "instrument/Instrument.h"

#include <cstdio>
#include <string>

#include "core/Log.h"

// What every instrument does unless its kind says otherwise: nothing, at once.

void CInstrument::Reset()
{
    LogOperation("Reset", VI_SUCCESS);
}
void CInstrument::Reserved1()
{
    LogOperation("Reserved1", VI_SUCCESS);
}
void CInstrument::Reserved2()
{
    LogOperation("Reserved2", VI_SUCCESS);
}
void CInstrument::Reserved3()
{
    LogOperation("Reserved3", VI_SUCCESS);
}

std::int16_t CInstrument::OperationComplete()
{
    LogOperation("OperationComplete", VI_SUCCESS, "0");
    return 0;
}

void CInstrument::Close()
{
    LogOperation("Close", VI_SUCCESS);
}
void CInstrument::Reserved4()
{
    LogOperation("Reserved4", VI_SUCCESS);
}
void CInstrument::Reserved5(std::int32_t value)
{
    LogOperation("Reserved5(" + std::to_string(value) + ")", VI_SUCCESS);
}

int CInstrument::GetTimeout()
{
    // The answer is written twice, as log text and as the return value, so change both together.
    // It equals the time-out that OpenDriverSession sets in the driver, and a live instrument
    // answers with it too.
    LogOperation("GetTimeout", VI_SUCCESS, "2000");
    return 2000;
}

void CInstrument::ErrorQuery(std::int32_t* code, char* message)
{
    *code = 0;
    std::snprintf(message, kInstrumentTextSize, "%s", "None");
    LogOperation("ErrorQuery", VI_SUCCESS, "0, None");
}

ViStatus CInstrument::GetLastStatus()
{
    LogOperation("GetLastStatus", VI_SUCCESS, "0");
    return VI_SUCCESS;
}

std::int32_t CInstrument::GetSlot()
{
    LogOperation("GetSlot", VI_SUCCESS, "-1");
    // The same value that RecordResource stores when the slot cannot be read.
    return -1;
}

std::int32_t CInstrument::GetAddressNumber()
{
    LogOperation("GetAddressNumber", VI_SUCCESS, "-1");
    return -1;
}

std::string CInstrument::GetAddressString()
{
    LogOperation("GetAddressString", VI_SUCCESS, "Addr Unknown");
    return "Addr Unknown";
}

std::string CInstrument::GetLabelsFileName()
{
    LogOperation("GetLabelsFileName", VI_SUCCESS, "kvm4410.lbl");
    return "kvm4410.lbl";
}

std::uint16_t CInstrument::GetInterfaceType()
{
    LogOperation("GetInterfaceType", VI_SUCCESS, "0");
    return 0;
}

void CInstrument::Reserved6()
{
    LogOperation("Reserved6", VI_SUCCESS);
}
void CInstrument::RouteOpen(int channel)
{
    LogOperation("RouteOpen(" + std::to_string(channel) + ")", VI_SUCCESS);
}

void CInstrument::RouteOpenList(const char* channelList)
{
    // The text is built before LogOperation checks whether logging is on, so `channelList` must
    // not be null even with logging off.
    LogOperation(std::string("RouteOpenList(") + channelList + ")", VI_SUCCESS);
}

void CInstrument::RouteClose(int channel)
{
    LogOperation("RouteClose(" + std::to_string(channel) + ")", VI_SUCCESS);
}

void CInstrument::RouteClosedListQuery(char* result)
{
    // The caller gets a valid empty string; the log shows it as a pair of quotes.
    result[0] = '\0';
    LogOperation("RouteClosedListQuery", VI_SUCCESS, "\"\"");
}

void CInstrument::LogOperation(std::string_view operation, ViStatus status, std::string_view answer) const
{
    if (!AfxLogEnabled(LogArea::Instrument)) {
        return;
    }
    // Statuses are read in hexadecimal in the VISA and driver documentation.
    char statusText[32];
    // The step through 32 bits keeps a negative status at eight digits where long has 64 bits: -1
    // reads "-1 (0xFFFFFFFF)".
    std::snprintf(statusText, sizeof statusText, "%ld (0x%08lX)", static_cast<long>(status),
                  static_cast<unsigned long>(static_cast<std::uint32_t>(status)));
    std::string text = m_live != 0 ? "live " : "non-live ";
    text.append(operation).append(": status ").append(statusText);
    // OperationComplete gives "non-live OperationComplete: status 0 (0x00000000), answer 0"; an
    // operation with no answer ends after the status.
    if (!answer.empty()) {
        text.append(", answer ").append(answer);
    }
    AfxLog(LogArea::Instrument, text);
}
