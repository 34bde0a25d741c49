#pragma once
// The switch-matrix panel: the state of the sixteen relays and the eight row and column labels.
// The panel window is built from it, so the panel can be closed and opened again without losing
// what it shows.

#include "panel/LabelsFile.h"
#include "panel/Panel.h"

constexpr int kMatrixSize = 4;
constexpr int kCrosspointCount = kMatrixSize * kMatrixSize;

class CPan1Obj : public CPanel {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    // Named "Main Panel" (string 7), default labels Col 0 to Col 3 and Row 0 to Row 3, then the
    // labels file that the application's instrument names, and every relay open. The
    // application's instrument must exist.
    CPan1Obj();
    ~CPan1Obj() override;

    // Creates the panel window as a child of the main window and makes this the application's
    // current main panel. Does not look at an existing window: close it first.
    void Open() override;

    // `states[4 * row + column]`: every value 0 or greater becomes that relay's state; a negative
    // one leaves it alone. A shown panel passes the same states on to its window; nothing is
    // redrawn here.
    void SetRelayStates(const int states[kCrosspointCount]);

    int m_relay[kMatrixSize][kMatrixSize];  // [row][column]: 1 closed, 0 open
    LabelEntries m_label;                   // columns 0 to 3, then rows 0 to 3
};
