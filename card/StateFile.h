#pragma once
// The card's relays kept in a file that any number of processes share: two panels, or a panel and
// a script through simvisa, each with a card on the same file, see and keep each other's changes.
//
// The file is the matrix as it looks: four lines of four "0"/"1", row 0 first. It is the only copy
// of the relays: every read reads it, and every change is a read-modify-write of it under the lock
// of "FILE.lock" beside it. A save writes a temporary file of a name of its own in the same folder,
// flushes it to disk, renames it over the file and flushes the folder, so a reader finds the old
// file or the new one, whole, and a crash mid-save leaves the old one. A file that is a symbolic
// link is followed: the target is replaced and the link stays.
//
// A missing file is an open card. One that cannot be read, or is not a state file, reads as an
// open card too, and says so once on standard error; a change to a file that cannot be read fails,
// and one to a file that is not a state file replaces it. A change that fails says why on
// standard error.

#include <array>
#include <chrono>
#include <functional>
#include <string>

namespace kvm4410 {

// By 4 x row + column, true when closed.
using Relays = std::array<bool, 16>;

class StateFile {
public:
    // How long a change waits for another process's change to end.
    static constexpr std::chrono::milliseconds kLockWait{1000};
    enum class Folder { MustExist, CreateWhenMissing };

    explicit StateFile(std::string path, Folder folder = Folder::MustExist);

    Relays Read() const;
    // Changes the relays as the file has them now and saves them; false when they could not be
    // saved, and the file is as it was.
    bool Update(const std::function<void(Relays&)>& change);

    const std::string& Path() const { return m_path; }

private:
    void Report(const std::string& problem) const;

    std::string m_path;
    Folder m_folder;
    mutable std::string m_reported;  // the last problem said, so that it is said once
};

}  // namespace kvm4410
