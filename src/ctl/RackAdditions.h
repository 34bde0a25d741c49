#pragma once
// Adding cards found behind a LAN gateway to the user's rack description (simvisa's YAML), so
// that a search finds each under the VXI name its logical address gives, as
// simvisa/examples/gateway.yaml describes one. The rest of the file stays as it was, comments
// included.

#include <string>
#include <vector>

// A card found behind a gateway.
struct GatewayCard {
    std::string host;
    int primary = 0;
    int secondary = 0;
    int LogicalAddress() const { return 8 * secondary; }
    // "gpib0,PAD,SAD"
    std::string DeviceName() const;
};

// What AddCards did: the resources written, and those already described (the same host and
// device), by name.
struct RackAdditions {
    std::vector<std::string> written;
    std::vector<std::string> present;
};

// `description` with `cards` added under "resources:" (made when missing), each named
// GPIB-VXIn::LA::INSTR with the lowest board n whose name is free; false with the reason in
// `error` when the file's resources are not a block map this can add to.
bool AddCards(std::string& description, const std::vector<GatewayCard>& cards, RackAdditions& added,
              std::string& error);
