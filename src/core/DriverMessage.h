#pragma once
// The driver's own words for a status.

#include <string>

#include "kvm4410.h"

// What kvm4410_error_message says of `status` for `session` (VI_NULL when there is none yet);
// empty when the driver lacks the function (`errorMessage` null) or the call fails.
std::string DriverMessage(Kvm4410ErrorMessageFn errorMessage, ViSession session, ViStatus status);
