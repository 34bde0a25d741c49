#pragma once
// System metrics: the primary screen's size.

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// The width (SM_CXSCREEN) or height (SM_CYSCREEN) of the primary screen in pixels; 0 for any other
// index, or when there is no screen.
int GetSystemMetrics(int index);

// For tests: the screen size that GetSystemMetrics tells from now on; (0, 0) goes back to the
// real screen.
void AfxSetScreenSizeForTesting(int cx, int cy);
