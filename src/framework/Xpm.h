#pragma once
// XPM pictures as images.

class QImage;

// The picture of `xpm`. The form of the program's own pictures, one character per pixel and every
// colour as #RRGGBB, is read straight into an opaque image, at a small part of the cost of Qt's
// general reader; any other XPM, or one that is not well formed, goes to Qt's reader (a null image
// where that cannot read it either).
QImage XpmImage(const char* const* xpm);
