#pragma once
// The card's relays kept in a file that any number of processes share: two panels, or a panel and
// a script through simvisa, each with a card on the same file, see and keep each other's changes.
//
// The file is the matrix as it looks: four lines of four "0"/"1", row 0 first. It is the only copy
// of the relays: every read reads it, and every change is a read-modify-write of it under the lock
// of "FILE.lock" beside it; a change that leaves the relays as they are writes nothing and takes
// no lock, the file as read being its outcome. A save writes "FILE.tmp" beside it and swaps the
// two names in one step, so a reader finds the old file or the new one, whole, and a process that
// dies mid-save leaves the one or the other (and a temporary file that the next save replaces).
// Against a power loss a save is safe only when it is durable: the temporary file and then the
// folder are flushed to disk before the save counts, which costs far more than the save itself;
// otherwise a loss of power may take the last changes, or leave a file that reads as an open
// card. A file that is a symbolic link is followed: the target is replaced and the link stays.
//
// A missing file is an open card. One that cannot be read, or is not a state file, reads as an
// open card too, and says so once in the card's messages (MessageSink.h: standard error unless
// the program says otherwise); a change to a file that cannot be read fails, and one to a file
// that is not a state file replaces it. A change that fails says why there.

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
    // CreateWhenMissing: the folder is the user's state folder, made at the first change.
    enum class Folder { MustExist, CreateWhenMissing };
    // Atomic: a complete old or new file whatever process dies. PowerLoss: that too after a loss
    // of power or a crash of the system, each save flushed to disk.
    enum class Durability { Atomic, PowerLoss };
    // Failed: the change is not made, and the file is as it was. NoFolder: the same, because the
    // folder to be made cannot be; said in the card's messages.
    enum class Outcome { Saved, Failed, NoFolder };

    explicit StateFile(std::string path, Folder folder = Folder::MustExist,
                       Durability durability = Durability::Atomic);

    Relays Read() const;
    // Changes the relays as the file has them now and saves them.
    Outcome Update(const std::function<void(Relays&)>& change);

    const std::string& Path() const { return m_path; }

private:
    void Report(const std::string& problem) const;

    std::string m_path;
    Folder m_folder;
    Durability m_durability;
    mutable std::string m_reported;  // the last problem said, so that it is said once
};

}  // namespace kvm4410
