#pragma once
// Run-time class records and the root object class.

class CRuntimeClass {
public:
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;  // null for CObject

    // True when this class is `base` or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

// Every class that takes part in type tests declares
//     static const CRuntimeClass runtimeClass;
//     const CRuntimeClass* GetRuntimeClass() const override;
// and defines the record with its name and its base's record.
class CObject {
public:
    static const CRuntimeClass runtimeClass;

    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* pClass) const;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
