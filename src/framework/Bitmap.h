#pragma once
// CBitmap: a picture that a memory device context draws into or copies from.

#include <memory>

#include "framework/GdiObject.h"

class QImage;

// What GetBitmap tells about a bitmap.
struct BITMAP {
    int bmType = 0;
    int bmWidth = 0;
    int bmHeight = 0;
    int bmWidthBytes = 0;
    int bmPlanes = 0;
    int bmBitsPixel = 0;
};

class CBitmap : public CGdiObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    CBitmap();
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Reads the bitmap resource `id` of the current application. False when there is no such
    // resource, its picture cannot be read, or the bitmap is already created.
    BOOL LoadBitmap(UINT id);
    // A bitmap of `width` x `height` pixels, all white. False for a size that is not positive.
    BOOL CreateBitmap(int width, int height);

    // Fills `bitmap` with the size and layout; 0 for an empty bitmap, else the size of BITMAP.
    int GetBitmap(BITMAP* bitmap) const;

    // The pixels, shared with every memory device context the bitmap is selected into, so that a
    // context never draws into a picture that has gone. Null while empty. For the framework's own
    // code.
    const std::shared_ptr<QImage>& GetImage() const { return m_pImage; }

protected:
    void ReleaseContents() override;

private:
    BOOL Adopt(const QImage& image);

    std::shared_ptr<QImage> m_pImage;
};
