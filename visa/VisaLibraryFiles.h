#pragma once
// Which file is this system's VISA library. The program and the card's driver both find it here,
// so that they load one file and share one library state: the file that SFP_VISA_LIBRARY names
// when that is set; else libvisa.so on the loader's search path, then each versioned
// libvisa.so.N that the loader's cache lists (as `ldconfig -p` shows it), the highest version
// first. Runtime-only packages of VISA libraries ship only the versioned file. Last, where the
// user keeps a rack description of their own, the bundled simvisa, which then reads that
// description alone: a rack reached through a LAN gateway needs no vendor VISA.

#include <string>
#include <string_view>
#include <vector>

// The name of the bundled VISA library, in the program's private library folder beside the
// card's driver.
inline constexpr const char* kBundledVisaFile = "libsimvisa.so";

// The rack description that the user keeps for the bundled VISA library: the file that
// SIMVISA_CONFIG names when it is set; else $XDG_CONFIG_HOME/kvm4410sfp/rack.yaml ($XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config) when that file exists. Empty when there is none.
std::string UserRackDescription();

// Where the user's rack description is, whether or not it exists yet: SIMVISA_CONFIG when it is
// set, else the rack.yaml above; empty when there is no home folder to put it in.
std::string UserRackDescriptionPath();

// When the bundled simvisa is tried.
enum class BundledVisa {
    WithUserRack,  // only where the user has a rack description (the panel, the driver, a search)
    Always,        // also without one (the search for instruments that makes the description)
};

// The files to try, in that order, until one loads. `bundledFolder` is the folder of the bundled
// simvisa (empty: none); its file comes last, when it is there, SFP_VISA_LIBRARY is not set and
// the user has a rack description. SIMVISA_CONFIG is then set to that description, when it is
// not set already, so that simvisa reads it and nothing else.
std::vector<std::string> VisaLibraryFiles(const std::string& bundledFolder,
                                          BundledVisa when = BundledVisa::WithUserRack);

// The versioned VISA libraries of a listing of the loader's cache, in the form `ldconfig -p`
// prints, the highest version first: the paths of the lines that name libvisa.so.N (N being
// numbers joined by dots).
std::vector<std::string> VersionedVisaLibraries(std::string_view cacheListing);
