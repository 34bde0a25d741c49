/*
 * Borrows the window's surface for the lifetime of the context and presents it on destruction.
 */
#include "framework/ClientDC.h"

#include "framework/WndBridge.h"

CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd)
{
    if (pWnd != nullptr) {
        AttachSurface(WndBridge::SurfaceOf(pWnd));
    }
}

CClientDC::~CClientDC()
{
    // Painting must have ended before the surface is presented.
    DetachSurface();
    if (m_pWnd != nullptr) {
        WndBridge::PresentSurface(m_pWnd);
    }
}
