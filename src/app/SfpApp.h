#pragma once
// The application object: the one object that lives for the whole run. It holds what the other
// parts reach for: the instrument object, the panel objects, the panel shown, the settings from
// the command line and what the connection learned about the card.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ConnectionOptions.h"
#include "framework/Types.h"
#include "framework/WinApp.h"
#include "instrument/Instrument.h"
#include "panel/SFPObjectList.h"

class CPanel;

class CSfpApp : public CWinApp {
public:
    CSfpApp();
    // Releases the object's own texts and the list's nodes; the panel objects and the instrument
    // are normally gone already, through ReleaseAll.
    ~CSfpApp() override;

    // Sets the dialog colours, reads the command line, creates the main window and lets it bring
    // up the rest of the system. Always true: nothing that fails during start-up stops the program.
    BOOL InitInstance() override;

    // Finds and opens the card as m_connectionOptions ask, or installs the non-live instrument, and
    // stores what the connection learned. False, doing nothing, when an instrument is already
    // installed; true otherwise, whatever the outcome.
    bool ConnectInstrument();

    // What the connection recorded, while the instrument is live; fixed "unknown" answers else.
    std::int32_t GetSlot() const;
    std::int32_t GetAddressNumber() const;
    std::string GetAddressString() const;
    std::string GetLabelsFileName() const;
    std::uint16_t GetInterfaceType() const;

    // Once the main window has been destroyed: empties the texts, deletes the panel objects and
    // then the instrument (a live one closes its driver session).
    void ReleaseAll();

    std::unique_ptr<CInstrument> m_pInstrument;  // set once by the connection
    COLORREF m_lampColour = 0;                   // the "Active" lamp: green live, dark grey non-live
    CSFPObjectList m_panels;                     // the panel objects, owned
    CPanel* m_pMainPanel = nullptr;              // the panel shown; set by its Open, never cleared
    std::int32_t m_slot = 0;                     // -1 when the connection could not read it
    std::int32_t m_addressNumber = 0;            // VXI logical address, or 10000 + 100 x primary + secondary
    std::string m_resourceName;                  // VISA resource string of the card
    std::string m_labelsFileName;                // "-l", or the default labels file
    std::string m_labelsFileNameAsTyped;         // the same before the lower-casing
    std::uint16_t m_interfaceType = 0;           // VISA interface type of the card
    ConnectionOptions m_connectionOptions;       // "-a", "-n" and "-r"

private:
    bool IsLive() const;
};

// The current application object.
CSfpApp& SfpApp();
