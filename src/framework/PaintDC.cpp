#include "framework/PaintDC.h"

#include "framework/WndBridge.h"

CPaintDC::CPaintDC(CWnd* pWnd)
{
    if (pWnd != nullptr) {
        AttachSurface(WndBridge::SurfaceOf(pWnd));
    }
}

// The bridge shows the surface once the paint handler has returned.
CPaintDC::~CPaintDC()
{
    DetachSurface();
}
