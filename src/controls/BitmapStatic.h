#pragma once
// A static control that shows a bitmap resource whole and unscaled at its top-left corner.

#include "framework/Static.h"

class CBitmapStatic : public CStatic {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;
    static const MessageMap messageMap;
    const MessageMap* GetMessageMap() const override;
    static const MessageMapEntry messageEntries[];

    explicit CBitmapStatic(int bitmapId);
    ~CBitmapStatic() override;

    int m_bitmapId;  // the resource number of the bitmap

protected:
    void OnPaint();
};
