#pragma once
// Small files read and written whole, safely: reading takes only a regular file and never waits
// for a device, a FIFO or a file that never ends; writing never leaves a partial file behind and
// never replaces one that exists.

#include <cstddef>
#include <string>
#include <string_view>

enum class FileRead {
    Read,        // the file's bytes, all of them
    TooLarge,    // the file holds more than the limit: its first bytes, up to the limit
    Missing,     // no file of that name
    NotRegular,  // a directory, a device, a FIFO, a socket: nothing is read from it
    Failed,      // it would not open, or a read failed: the bytes read before the failure
};

// Reads at most `limit` bytes of the regular file `path` into `contents`.
FileRead AfxReadRegularFile(const std::string& path, std::size_t limit, std::string& contents);

// Whether anything of that name exists: a file of any kind, also one that cannot be read, or a
// link that leads nowhere.
bool AfxFileExists(const std::string& path);

enum class FileCreate {
    Created,
    Exists,  // something of that name exists already and is left as it is
    Failed,  // nothing of that name was made
};

// Creates `path` with exactly `contents`: written to a file of its own beside it, then moved into
// place only if the name is still free.
FileCreate AfxCreateFileWhole(const std::string& path, std::string_view contents);
