#pragma once
// The files that stand here for the libraries the program names as the original platform does:
// "VISA32.DLL", the system's VISA library, and "kvm4410_32.dll", the card's driver. The panel and
// kvm4410ctl load both through this one table.

#include <string>
#include <vector>

#include "core/Library.h"

// The card's driver: the file that SFP_DRIVER_LIBRARY names when that is set; else
// libkvm4410_32.so from the program's installed library folder when it is installed there, then
// libkvm4410_32.so on the loader's search path.
std::vector<std::string> DriverLibraryFiles();

// VISA is the system's, found by the rule the card's driver follows too (VisaLibraryFiles.h), so
// that both load one file; the bundled one is in the program's private library folder, where the
// installed driver finds it beside itself.
extern const LibraryResource kProgramLibraries[2];
