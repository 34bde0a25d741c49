#include "instrument/ReportInstrumentError.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/SfpApp.h"
#include "framework/MessageBox.h"
#include "framework/Resources.h"
#include "resources/Resource.h"

namespace {

// Room for the format's own text, a 32-bit code and a message of 255 characters.
constexpr int kErrorTextSize = 296;

// Shows the instrument's queued errors; false when it showed nothing: no entry, and no time-out of
// the query itself, which the query has shown.
bool ReportInstrumentEntries(CInstrument& instrument)
{
    const std::string format = AfxLoadString(IDS_INSTRUMENT_ERROR);
    for (int entry = 0; entry < kMaxReportedErrorEntries; ++entry) {
        std::int32_t code = 0;
        char message[kInstrumentTextSize] = {};
        instrument.ErrorQuery(&code, message);
        // A failed query leaves the code undefined: the report ends there.
        if (instrument.GetLastStatus() < VI_SUCCESS || code == 0) {
            return entry > 0 || instrument.GetLastStatus() == VI_ERROR_TMO;
        }
        // The driver's text is not trusted to be terminated within its buffer.
        message[kInstrumentTextSize - 1] = '\0';
        char text[kErrorTextSize];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<long>(code), message);
        MessageBeep(0);
        AfxMessageBox(text, MB_OK);
    }
    return true;
}

}  // namespace

void ReportInstrumentError(ViStatus status)
{
    CInstrument& instrument = *SfpApp().m_pInstrument;
    if (status == KVM4410_ERROR_INSTRUMENT) {
        // The card's queue may be empty already, or its query may fail: the failure is explained
        // all the same.
        if (!ReportInstrumentEntries(instrument)) {
            AfxMessageBox(kUnnamedCardError, MB_OK);
        }
    } else if (status == VI_ERROR_TMO) {
        AfxMessageBox(IDS_TIME_OUT, MB_OK);
    } else {
        AfxMessageBox(IDS_API_FAILURE, MB_OK);
    }
}
