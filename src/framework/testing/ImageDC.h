#pragma once
// CImageDC: a memory device context over a picture of its own, for tests that look at pixels.

#include <string>

#include "framework/Bitmap.h"
#include "framework/Dc.h"

class CImageDC : public CDC {
public:
    // A picture of `width` x `height` pixels filled with `background`.
    CImageDC(int width, int height, COLORREF background = RGB(255, 255, 255));

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Writes the picture as a PNG file, to look at; false if it cannot be written.
    bool Save(const std::string& path) const;

private:
    CBitmap m_bitmap;
    int m_width;
    int m_height;
};
