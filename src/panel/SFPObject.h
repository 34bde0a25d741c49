#pragma once
// A named object kept in the application's panel list, the root of the panel classes.

#include <string>

#include "framework/Object.h"

class CPan1Obj;

class CSFPObject : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    explicit CSFPObject(const std::string& name);
    ~CSFPObject() override;

    // `object` as the switch-matrix panel, or, when it is null or of another class, null after the
    // fatal message "CPan1Obj failed conversion, fatal" and the destruction of the main window,
    // which ends the program. Class-wide, so that a failed look-up (null) can be passed straight in.
    static CPan1Obj* ConvertToPan1Obj(CSFPObject* object);

    std::string m_name;  // the key by which the panel list finds the object
};
