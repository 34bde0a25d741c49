/*
 * Fills the whole table once, at construction, so that callers test a pointer instead of looking
 * names up again.
 */
#include "core/DriverFunctions.h"

// The entries point into `library`, so it must stay loaded for as long as they are called.
// Initialisers follow the members' declaration order; keep the two lists alike when adding a
// function.
DriverFunctions::DriverFunctions(HMODULE library)
    : init(GetProc(library, LOOKUP_NAME(kvm4410_init))),
      timeOut(GetProc(library, LOOKUP_NAME(kvm4410_timeOut))),
      close(GetProc(library, LOOKUP_NAME(kvm4410_close))),
      reset(GetProc(library, LOOKUP_NAME(kvm4410_reset))),
      selfTest(GetProc(library, LOOKUP_NAME(kvm4410_self_test))),
      errorQuery(GetProc(library, LOOKUP_NAME(kvm4410_error_query))),
      errorMessage(GetProc(library, LOOKUP_NAME(kvm4410_error_message))),
      revisionQuery(GetProc(library, LOOKUP_NAME(kvm4410_revision_query))),
      opcQ(GetProc(library, LOOKUP_NAME(kvm4410_opc_Q))),
      routClos(GetProc(library, LOOKUP_NAME(kvm4410_routClos))),
      routOpen(GetProc(library, LOOKUP_NAME(kvm4410_routOpen))),
      routOpenList(GetProc(library, LOOKUP_NAME(kvm4410_routOpenList))),
      routClosListQ(GetProc(library, LOOKUP_NAME(kvm4410_routClosList_Q)))
{
}
