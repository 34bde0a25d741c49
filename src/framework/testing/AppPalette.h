#pragma once
// Test seam: the application palette's colours for three-dimensional controls, which
// GetSysColor reads.

#include "framework/Types.h"

void AfxSetButtonColours(COLORREF face, COLORREF shadow, COLORREF highlight);
