#pragma once
// The first steps towards the card, the same for the panel and kvm4410ctl: loads VISA and the
// card's driver by the program's library table, checks that VISA has the functions the search
// calls and opens the resource manager. Each step is logged to sfp.connect.

#include <optional>
#include <string>

#include "core/Library.h"
#include "core/SimvisaMessages.h"
#include "core/VisaFunctions.h"
#include "core/VisaSearch.h"

// The time-out of the card's driver session, in milliseconds.
constexpr ViInt32 kDriverTimeoutMs = 2000;

// The VISA library `file` in a sentence, for the log: simvisa (`simvisa`) with the rack
// description it reads, the one SIMVISA_CONFIG names (set by the library rule where the bundled
// simvisa is the user's VISA) or its built-in rack; any other VISA with its own configuration.
std::string DescribeVisaLibrary(const std::string& file, bool simvisa);

enum class FinderFailure {
    None,
    NoVisa,             // VISA did not load, or lacks a function that the search calls
    NoDriver,           // the card's driver did not load
    NoResourceManager,  // viOpenDefaultRM failed
};

class CardFinder {
public:
    // Where simvisa's messages go when VISA is simvisa: the panel's log unless the program says
    // otherwise.
    explicit CardFinder(SimvisaMessageHandler simvisaMessages = LogSimvisaMessage)
        : m_simvisaMessages(simvisaMessages)
    {
    }
    CardFinder(const CardFinder&) = delete;
    CardFinder& operator=(const CardFinder&) = delete;

    FinderFailure Open();

    // After Open() gave None: the driver, loaded for the rest of the run (the card's session
    // calls into it), and the search on the open resource manager.
    HMODULE DriverLibrary() const { return m_driverLibrary; }
    // Which VISA library loaded and which rack description it is given, in a sentence (logged to
    // sfp.connect); empty before VISA loaded.
    const std::string& VisaInUse() const { return m_visaInUse; }
    VisaSearch& Search() { return *m_search; }

private:
    SimvisaMessageHandler m_simvisaMessages;
    HMODULE m_driverLibrary = nullptr;
    std::string m_visaInUse;
    std::optional<VisaFunctions> m_visa;
    std::optional<VisaSearch> m_search;
};
