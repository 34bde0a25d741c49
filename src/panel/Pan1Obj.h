#pragma once
// The switch-matrix panel: the state of the sixteen relays and the eight row and column labels.
// The panel window is built from it, so the panel can be closed and opened again without losing
// what it shows.

#include "core/LabelsFile.h"
#include "kvm4410.h"
#include "panel/Panel.h"

class CInstrument;

constexpr int kMatrixSize = 4;
constexpr int kCrosspointCount = kMatrixSize * kMatrixSize;

// Added to the main window's title while the card may hold other relays than the panel shows.
constexpr const char* kUnconfirmedTitleSuffix = " - picture may be out of date";

class CPan1Obj : public CPanel {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    // Named "Main Panel" (string 7), default labels Col 0 to Col 3 and Row 0 to Row 3, then the
    // labels file that the application's instrument names, and every relay open; with a live
    // instrument that picture waits for the card's word. The application's instrument must exist.
    CPan1Obj();
    ~CPan1Obj() override;

    // Creates the panel window as a child of the main window and makes this the application's
    // current main panel. Does not look at an existing window: close it first.
    void Open() override;

    // `states[4 * row + column]`: every value 0 or greater becomes that relay's state; a negative
    // one leaves it alone. A shown panel passes the same states on to its window; nothing is
    // redrawn here.
    void SetRelayStates(const int states[kCrosspointCount]);

    // Reads the card's relays with RouteClosedListQuery: one flag at every second character of
    // the answer, '1' closed and anything else open, at most sixteen; an empty answer changes
    // nothing. Any other answer makes the picture the card's own. Throws as the instrument does.
    void ReadRelays(CInstrument& instrument);
    // After an operation on the card failed with `status`: unless that surely left the card as it
    // was, the card may now hold other relays than the picture shows.
    void NoteFailure(ViStatus status);
    // After an operation that the card took: a picture that may be out of date is read back from
    // the card at once. A read-back that fails is not reported (the operation itself worked): the
    // picture stays marked, for the next contact to try again. True when the states were read.
    bool ConfirmRelays(CInstrument& instrument);

    int m_relay[kMatrixSize][kMatrixSize];  // [row][column]: 1 closed, 0 open
    LabelEntries m_label;                   // columns 0 to 3, then rows 0 to 3
    // The card may hold other relays than m_relay: the main window's title says so meanwhile.
    bool m_unconfirmed = false;

private:
    void ShowConfidence() const;
};
