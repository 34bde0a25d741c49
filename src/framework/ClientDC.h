#pragma once
// CClientDC: draws on a window's client area at once, outside a paint; what it draws shows
// without waiting for one.

#include "framework/Dc.h"

class CWnd;

class CClientDC : public CDC {
public:
    // Draws nowhere for a window that does not exist.
    explicit CClientDC(CWnd* pWnd);
    // Shows what was drawn.
    ~CClientDC() override;

private:
    CWnd* m_pWnd;
};
