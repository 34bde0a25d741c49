#pragma once
// An icon resource as an image file, for the desktop's icon theme.

#include <string>

#include "framework/Resources.h"

// Writes `icon` as a PNG picture of `size` x `size` pixels to `path`: whole multiples of the drawn
// size keep every pixel sharp, other sizes are smoothed. False when the picture cannot be made or
// written.
bool AfxWriteIconImage(const IconResource& icon, int size, const std::string& path);
