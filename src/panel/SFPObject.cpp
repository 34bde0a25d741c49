/*
 * Gives the panel classes their name and runtime class, and holds the checked conversion from a
 * listed object to the switch-matrix panel.
 */
#include "panel/SFPObject.h"

#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "panel/Pan1Obj.h"

const CRuntimeClass CSFPObject::runtimeClass{"CSFPObject", &CObject::runtimeClass};

const CRuntimeClass* CSFPObject::GetRuntimeClass() const
{
    return &runtimeClass;
}

CSFPObject::CSFPObject(const std::string& name) : m_name(name) {}

CSFPObject::~CSFPObject() = default;

CPan1Obj* CSFPObject::ConvertToPan1Obj(CSFPObject* object)
{
    // The class test has to come first because static_cast checks nothing; a null object takes the
    // same failure path.
    if (object != nullptr && object->IsKindOf(&CPan1Obj::runtimeClass)) {
        return static_cast<CPan1Obj*>(object);
    }
    AfxMessageBox("CPan1Obj failed conversion, fatal", MB_OK);
    if (CWnd* mainWindow = AfxGetMainWnd(); mainWindow != nullptr) {
        mainWindow->DestroyWindow();
    }
    return nullptr;
}
