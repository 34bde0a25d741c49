#pragma once
// CStatic: a static control. A class derived from it that handles the paint message (an entry
// msgmap::Paint in its table) paints the control itself with a CPaintDC.

#include "framework/Wnd.h"

class CStatic : public CWnd {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;

    CStatic();
    ~CStatic() override;
};
