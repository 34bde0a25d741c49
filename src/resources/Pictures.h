#pragma once
// The program's pictures as XPM data: bitmaps 104 and 105 and icon 2.

extern const char* const kMakerLogoXpm[];
extern const char* const kPlugPlayLogoXpm[];
extern const char* const kProgramIconXpm[];
