#include "instrument/Instrument.h"

#include <cstdio>

// What every instrument does unless its kind says otherwise: nothing, at once.

void CInstrument::Reset() {}
void CInstrument::Reserved1() {}
void CInstrument::Reserved2() {}
void CInstrument::Reserved3() {}
std::int16_t CInstrument::OperationComplete() { return 0; }
void CInstrument::Close() {}
void CInstrument::Reserved4() {}
void CInstrument::Reserved5(std::int32_t) {}
int CInstrument::GetTimeout() { return 2000; }

void CInstrument::ErrorQuery(std::int32_t* code, char* message)
{
    *code = 0;
    std::snprintf(message, kInstrumentTextSize, "%s", "None");
}

ViStatus CInstrument::GetLastStatus() { return VI_SUCCESS; }
std::int32_t CInstrument::GetSlot() { return -1; }
std::int32_t CInstrument::GetAddressNumber() { return -1; }
std::string CInstrument::GetAddressString() { return "Addr Unknown"; }
std::string CInstrument::GetLabelsFileName() { return "kvm4410.lbl"; }
std::uint16_t CInstrument::GetInterfaceType() { return 0; }
void CInstrument::Reserved6() {}
void CInstrument::RouteOpen(int) {}
void CInstrument::RouteOpenList(const char*) {}
void CInstrument::RouteClose(int) {}
void CInstrument::RouteClosedListQuery(char* result) { result[0] = '\0'; }
