#pragma once
// The wait cursor. Begin and end requests nest by count; the cursor shows while the count is above
// zero. An end with the count at zero is ignored. While a modal box or dialog waits for the user,
// the pointer is the arrow instead; the wait cursor returns when the last of them closes, if the
// count is still above zero.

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

// Makes the pointer the arrow for as long as it lives; the framework's modal loops hold one.
class CModalPointer {
public:
    CModalPointer();
    ~CModalPointer();
    CModalPointer(const CModalPointer&) = delete;
    CModalPointer& operator=(const CModalPointer&) = delete;
};

// What the pointer shows over the program's windows now.
enum class PointerShape {
    Normal,  // each window's own cursor
    Arrow,
    Wait,
    Other,  // an override cursor that someone else set
};
PointerShape AfxGetPointerShape();
