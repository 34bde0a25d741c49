#pragma once
// The wait cursor. Begin and end requests nest by count; the cursor shows while the count is above
// zero. An end with the count at zero is ignored.

void AfxBeginWaitCursor();
void AfxEndWaitCursor();
int AfxGetWaitCursorCount();
