/*
 * Type tests climb the chain of base records from an object's own record, comparing addresses, so
 * a class matches itself and a null argument matches nothing.
 */
#include "framework/Object.h"

const CRuntimeClass CObject::runtimeClass{"CObject", nullptr};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* pClass = this; pClass != nullptr; pClass = pClass->m_pBaseClass) {
        if (pClass == base) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &runtimeClass;
}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}
