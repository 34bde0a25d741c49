#pragma once
// A static control that shows a bitmap resource whole and unscaled at its top-left corner.

#include <memory>

#include "framework/Bitmap.h"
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

private:
    // The bitmap of m_bitmapId, read from the resources on the first paint that needs it and kept,
    // so that a repaint does not decode the picture again. Null while there is no such bitmap.
    CBitmap* Bitmap();

    std::unique_ptr<CBitmap> m_pBitmap;
    int m_loadedId = 0;  // the resource number m_pBitmap was read from
};
