#pragma once
// The font of a dialog made from a template: the template's face at its point size.

class QFont;

// In pixels, `pointSize` points at the 96 DPI that the fixed dialog base units stand for (at least
// one pixel); a null face is the empty family.
//
// The classic dialog face, where this machine does not have it, is named as the family fontconfig
// stands in for it with, the default sans-serif, under the name the application font uses for that
// default. The picture is the one Qt's own search for a substitute would give, without the search:
// that sorts every installed font, where the application font's family has been resolved already.
QFont DialogFont(const char* faceName, int pointSize);
