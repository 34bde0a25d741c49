#pragma once
// The About box on template 100: the program's name, version and what it needs. OK, Escape and
// the close box end it.

#include "framework/Dialog.h"

class CAboutBox : public CDialog {
public:
    explicit CAboutBox(CWnd* parent = nullptr);
};
