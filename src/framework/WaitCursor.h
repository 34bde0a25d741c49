#pragma once
// The wait cursor. Begin and end requests nest by count; the cursor shows while the count is above
// zero. An end with the count at zero is ignored.

void AfxBeginWaitCursor();
void AfxEndWaitCursor();
int AfxGetWaitCursorCount();

// The wait cursor for one scope: begun when made, ended when it goes, on every path out.
class CWaitCursor {
public:
    CWaitCursor() { AfxBeginWaitCursor(); }
    ~CWaitCursor() { AfxEndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
