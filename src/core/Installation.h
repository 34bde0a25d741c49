#pragma once
// Where the installed program's own files are: found from the program's location, so that an
// installation works under whatever prefix it was put.

#include <string>

// The program's data folder (help file, rack description, example labels).
std::string AfxInstalledDataDirectory();

// The program's private library folder (the card's driver and the bundled VISA library), whether
// or not it exists; empty when the program's own location is unreadable.
std::string AfxInstalledLibraryFolder();

// `fileName` in the program's private library folder; empty when no such file is installed.
std::string AfxInstalledLibrary(const std::string& fileName);
