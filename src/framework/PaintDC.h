#pragma once
// CPaintDC: the device context of a paint handler. It draws on what the window showed before
// the paint, so that a paint may draw only what changed.

#include "framework/Dc.h"

class CWnd;

class CPaintDC : public CDC {
public:
    // Only within the paint handler of `pWnd`; draws nowhere for a window that does not exist.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
};
