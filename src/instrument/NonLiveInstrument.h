#pragma once
// The instrument of a "non live panel", installed when no card could be reached. It answers every
// operation at once from fixed values and touches no hardware, so the whole panel works without a
// card. It never raises the failure exception and its last status is always 0.

#include "instrument/Instrument.h"

class CNonLiveInstrument : public CInstrument {
public:
    CNonLiveInstrument() = default;
    ~CNonLiveInstrument() override = default;

    // Writes "Self Test Passed." (string 3) into the 256-character buffer.
    void SelfTest(char* text) override;
};
