#pragma once
// The card as kvm4410ctl reaches it: found and opened as the panel finds and opens it (the same
// library table, search, identity filter and driver), but without a dialog: several cards found
// make it list them and ask for -a. Every change and every report goes to the card itself; nothing
// of the card's is remembered from one run to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CardFinder.h"
#include "core/CardLocation.h"
#include "core/ConnectionOptions.h"
#include "core/DriverFunctions.h"
#include "core/LabelsFile.h"
#include "core/RelayGroups.h"
#include "kvm4410.h"

// How far a search or an opening got: the exit status to give when it did not get there.
enum class CardReach {
    Reached,
    Failed,     // the card's session did not open after reaching it (a reset at the opening failed)
    Ambiguous,  // several cards and no -a: kExitUsage
    NotFound,   // nothing found, or the card not reached: kExitNoCard
};

class CtlCard : public LabelsCard {
public:
    // `verbose`: say on standard error which VISA library and rack description are used, and
    // simvisa's messages; without it, only simvisa's line that says why an open failed.
    CtlCard(const ConnectionOptions& options, std::string labelsFileName, bool verbose);
    ~CtlCard() override;
    CtlCard(const CtlCard&) = delete;
    CtlCard& operator=(const CtlCard&) = delete;

    // Loads VISA and the driver and, with `search`, lists the cards found, as the panel's search
    // finds them (-a names no card here: a list is always a search). Says on standard error why,
    // when nothing is found.
    CardReach FindCards(std::vector<std::string>& resources, bool search = true);

    // Finds the card (or takes -a's) and opens its driver session, with its time-out set as the
    // panel sets it; says why on standard error when it does not.
    CardReach Open();

    std::string GetAddressString() override { return m_location.resourceName; }
    std::string GetLabelsFileName() override;
    const std::string& LabelsFileNameAsTyped() const { return m_labelsFileName; }
    const CardLocation& Location() const { return m_location; }

    // The driver's calls on the open session; each gives the driver's status.
    ViStatus RouteClose(int channel);
    ViStatus RouteOpen(int channel);
    ViStatus Reset();
    ViStatus SelfTest(std::int16_t& result, std::string& message);
    ViStatus ErrorQuery(std::int32_t& code, std::string& message);
    ViStatus Revisions(std::string& driver, std::string& firmware);
    // Every relay, [row][column], 1 closed and 0 open, read back from the card.
    ViStatus ReadRelays(int (&relays)[kMatrixLines][kMatrixLines]);

    // The driver's words for `status`.
    std::string Explain(ViStatus status) const;

private:
    // The driver's functions looked up; false when it lacks one that kvm4410ctl calls.
    bool LoadDriver();

    ConnectionOptions m_options;
    std::string m_labelsFileName;
    bool m_verbose;
    CardFinder m_finder;
    CardLocation m_location;
    ViSession m_session = VI_NULL;
    // The driver's functions, once Open() has found the card.
    std::optional<DriverFunctions> m_driver;
};
