#pragma once
// Captures a window as it shows on the screen, for tests.

#include <string>
#include <vector>

#include "framework/Types.h"

class CWnd;

struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row by row from the top left

    // The colour at (x, y); CLR_INVALID outside the image.
    COLORREF Pixel(int x, int y) const;
    bool SavePng(const std::string& path) const;
};

// The whole window (a frame window with its menu bar), or only its client area; empty when the
// object has no window.
CapturedImage CaptureWindow(const CWnd& wnd);
CapturedImage CaptureClient(const CWnd& wnd);
