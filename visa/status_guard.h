#pragma once
// The C boundary of our libraries: no exception may leave a C function, so each exported
// function's body runs inside Guard, which turns an escaping exception into a VISA status.

#include <new>

#include "visa_types.h"

template <class Body>
ViStatus Guard(Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}
