/*
 * Sorts failure statuses into those raised before the card could change and the rest; a status not
 * listed counts as possibly changed, the cautious answer.
 */
#include "core/FailureOutcome.h"

bool LeftCardUnchanged(ViStatus status)
{
    switch (status) {
        case KVM4410_ERROR_INSTRUMENT:
        case VI_ERROR_PARAMETER1:
        case VI_ERROR_PARAMETER2:
        case VI_ERROR_PARAMETER3:
        case VI_ERROR_PARAMETER4:
        case VI_ERROR_PARAMETER5:
        case VI_ERROR_PARAMETER6:
        case VI_ERROR_PARAMETER7:
        case VI_ERROR_PARAMETER8:
        case VI_ERROR_INV_OBJECT:
        case VI_ERROR_NSUP_OPER:
        case KVM4410_ERROR_VISA_LIBRARY:
            return true;
        default:
            return false;
    }
}
