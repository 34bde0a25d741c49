/*
 * Builds the About box on its dialog template; CDialog runs it.
 */
#include "app/AboutBox.h"

#include "resources/Resource.h"

CAboutBox::CAboutBox(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}
