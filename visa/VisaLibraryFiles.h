#pragma once
// Which file is this system's VISA library. The program and the card's driver both find it here,
// so that they load one file and share one library state: the file that SFP_VISA_LIBRARY names
// when that is set; else libvisa.so on the loader's search path, then each versioned
// libvisa.so.N that the loader's cache lists (as `ldconfig -p` shows it), the highest version
// first. Runtime-only packages of VISA libraries ship only the versioned file.

#include <string>
#include <string_view>
#include <vector>

// The files to try, in that order, until one loads.
std::vector<std::string> VisaLibraryFiles();

// The versioned VISA libraries of a listing of the loader's cache, in the form `ldconfig -p`
// prints, the highest version first: the paths of the lines that name libvisa.so.N (N being
// numbers joined by dots).
std::vector<std::string> VersionedVisaLibraries(std::string_view cacheListing);
