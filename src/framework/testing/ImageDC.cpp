/*
 * Selects a bitmap of its own into a memory context and fills it with the background, so that
 * later drawing lands in the picture that Save writes.
 */
#include "framework/testing/ImageDC.h"

#include <QImage>

CImageDC::CImageDC(int width, int height, COLORREF background) : m_width(width), m_height(height)
{
    CreateCompatibleDC(nullptr);
    m_bitmap.CreateBitmap(width, height);
    SelectObject(&m_bitmap);
    CBrush brush(background);
    const CRect all(0, 0, width, height);
    FillRect(&all, &brush);
}

bool CImageDC::Save(const std::string& path) const
{
    const std::shared_ptr<QImage>& image = m_bitmap.GetImage();
    return image && image->save(QString::fromStdString(path), "PNG");
}
