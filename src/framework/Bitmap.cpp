/*
 * Gives a bitmap its pixels, from an XPM resource or as a white picture. Both ways end in Adopt,
 * which stores a shared RGB32 image and marks the object created; a created bitmap refuses another
 * picture.
 */
#include "framework/Bitmap.h"

#include <QImage>

#include "framework/Resources.h"
#include "framework/Xpm.h"

const CRuntimeClass CBitmap::runtimeClass{"CBitmap", &CGdiObject::runtimeClass};
const CRuntimeClass* CBitmap::GetRuntimeClass() const
{
    return &runtimeClass;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::LoadBitmap(UINT id)
{
    const BitmapResource* resource = AfxFindBitmap(id);
    if (IsCreated() || resource == nullptr || resource->xpm == nullptr) {
        return FALSE;
    }
    return Adopt(XpmImage(resource->xpm));
}

BOOL CBitmap::CreateBitmap(int width, int height)
{
    if (IsCreated() || width <= 0 || height <= 0) {
        return FALSE;
    }
    // A size too large to allocate gives a null image, which Adopt turns into FALSE.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return Adopt(image);
}

BOOL CBitmap::Adopt(const QImage& image)
{
    if (image.isNull()) {
        return FALSE;
    }
    // One fixed format means 32 bits a pixel whatever the source had, so a 10-pixel row takes 40
    // bytes in GetBitmap.
    m_pImage = std::make_shared<QImage>(image.convertToFormat(QImage::Format_RGB32));
    SetCreated();
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* bitmap) const
{
    if (!m_pImage || bitmap == nullptr) {
        return 0;
    }
    bitmap->bmType = 0;
    bitmap->bmWidth = m_pImage->width();
    bitmap->bmHeight = m_pImage->height();
    bitmap->bmWidthBytes = static_cast<int>(m_pImage->bytesPerLine());
    bitmap->bmPlanes = 1;
    bitmap->bmBitsPixel = m_pImage->depth();
    return static_cast<int>(sizeof(BITMAP));
}

void CBitmap::ReleaseContents()
{
    // Drops only this object's share: a device context still holding the image keeps it alive.
    m_pImage.reset();
}
