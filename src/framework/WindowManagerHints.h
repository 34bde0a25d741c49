#pragma once
// What a top-level window lets the window manager do with it (framework-internal), told in the
// Motif hints that X window managers read. Qt's own hints offer resizing for every window, also
// one of a fixed size; these say exactly what the window's style allows.

class QWidget;

struct WindowFunctions {
    bool title = false;     // a caption
    bool menu = false;      // the system menu
    bool resize = false;    // a sizing border
    bool minimize = false;  // a minimize box
    bool maximize = false;  // a maximize box
    bool close = false;     // a close box
};

// Sets the hints of `window`'s native window, which this creates if need be. Does nothing on a
// platform without X (offscreen, Wayland).
void SetWindowFunctions(QWidget& window, const WindowFunctions& functions);
