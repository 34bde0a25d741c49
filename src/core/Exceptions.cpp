/*
 * Throws the framework's exceptions by value, as fresh temporaries.
 */
#include "core/Exceptions.h"

void AfxThrowUserException()
{
    throw CUserException();
}

void AfxThrowMemoryException()
{
    throw CMemoryException();
}
