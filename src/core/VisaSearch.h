#pragma once
// The connection's work on VISA, through one resource-manager session that it closes when it goes.

#include <string>

#include "core/CandidateList.h"
#include "core/CardLocation.h"
#include "core/VisaFunctions.h"
#include "core/VisaObject.h"

class VisaSearch {
public:
    explicit VisaSearch(const VisaFunctions& visa) : m_visa(visa), m_rm(visa.close) {}

    ViStatus OpenDefaultRM();

    // Every INSTR resource that VISA finds and opens, with its interface type read, that passes
    // the identity filter unless `filter` is false; in VISA's order. None when the search fails.
    // Raises CMemoryException when the list cannot grow.
    void FindCandidates(bool filter, CandidateList& candidates);

    // Records where the card at `name` sits: its name, slot, address and interface type. The
    // session opened for it is closed again before the driver opens its own.
    void RecordResource(const std::string& name, CardLocation& location);

private:
    const VisaFunctions& m_visa;
    VisaObject m_rm;
};
