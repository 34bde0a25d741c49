#pragma once
// What a window's frame lets the user do, and which windows it holds, for tests.

class CWnd;

struct WindowFrameInfo {
    bool sizable = false;  // the user can change the size
    bool maximizeBox = false;
    bool minimizeBox = false;
    bool closeBox = false;
};

// The frame of `wnd`'s top-level window; all false when the object has no window.
WindowFrameInfo GetWindowFrameInfo(const CWnd& wnd);

// The child windows in `wnd`'s client area that an object holds (controls of a template included).
int ChildWindowCount(const CWnd& wnd);
