#pragma once
// The names and the standard descriptions of VISA's statuses: simvisa's viStatusDesc and trace, and
// the driver's texts where the VISA library under it has no viStatusDesc.

#include <string>

#include "visa_types.h"

// "VI_ERROR_TMO", or the status in hexadecimal when it has no name here.
std::string VisaStatusName(ViStatus status);
// What viStatusDesc says of it; null when the status is not VISA's.
const char* VisaStatusDescription(ViStatus status);
