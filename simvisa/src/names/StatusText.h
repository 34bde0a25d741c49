#pragma once
// Names and descriptions of the statuses that this library returns.

#include <string>

#include "visa_types.h"

namespace simvisa {

// "VI_ERROR_TMO", or the status in hexadecimal when it has no name here.
std::string StatusName(ViStatus status);
// What viStatusDesc says; null when the status is not one of ours.
const char* StatusDescription(ViStatus status);

}  // namespace simvisa
