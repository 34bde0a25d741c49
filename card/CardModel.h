#pragma once
// The KV M4410 as its firmware behaves: a 4 x 4 relay matrix that answers SCPI.
//
// One object is one card. Messages come in whole (without their terminator); units separated by
// ';' run in order and their answers are joined with ';'. The first unit that fails ends the
// message. Errors go to the card's bounded error queue and set the matching bit of the standard
// event status register, as IEEE 488.2 and SCPI have it.
//
// With a state file the relays live in the file (StateFile.h): every query reads it and every
// change rewrites it, so that cards in other processes on the same file, and later cards made on
// it, see the same relays. A change that cannot be saved is not made: the card keeps its relays
// and queues -300. Where a state folder that is to be made cannot be (no home, or one that cannot
// be written), the card keeps its relays in memory from then on.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "StateFile.h"

namespace kvm4410 {

struct ScpiError {
    int code = 0;
    std::string message;
};

class CardModel {
public:
    static constexpr std::size_t kMaxMessage = 4096;
    static constexpr std::size_t kErrorQueueSize = 10;
    static constexpr const char* kIdentity = "KV,M4410,0,1.0";

    // Without a state file the relays live in the object; a state file that cannot be read says so
    // on standard error at once.
    explicit CardModel(std::string stateFile = {}, StateFile::Folder folder = StateFile::Folder::MustExist,
                       StateFile::Durability durability = StateFile::Durability::Atomic);

    // Whether a message may change the relays. One that may not (from a client kept out by a lock
    // that another client holds) fails at its first unit that would, with -203, and changes none.
    enum class Access { Full, ReadOnly };

    // One program message; the answer, if the message asks for one.
    std::optional<std::string> Execute(std::string_view message, Access access = Access::Full);
    // A message longer than kMaxMessage arrived and was dropped.
    void RefuseOverlong();
    // Queues an error as if the card had found it.
    void QueueError(const ScpiError& error);

    bool IsClosed(int channel) const;
    // The IEEE 488.2 status byte as the card keeps it: error queue not empty (bit 2), event status
    // summary (bit 5: the event status register masked by *ESE) and the request-service summary
    // (bit 6: the byte masked by *SRE). Message available (bit 4) is the reader's to add: the card
    // does not hold its answers.
    int StatusByte() const;
    // How many times the request-service bit has come on: each time is a service request.
    unsigned ServiceRequests() const { return m_serviceRequests; }

private:
    std::optional<std::string> ExecuteUnit(std::string_view unit, bool& failed);
    std::optional<std::string> ExecuteCommon(std::string_view header, std::string_view parameters,
                                             bool& failed);
    std::optional<std::string> ExecuteSubsystem(std::string_view header, std::string_view parameters,
                                                bool& failed);
    std::optional<std::string> Route(bool close, bool query, std::string_view parameters, bool& failed);
    void Fail(int code, bool& failed);
    void NoteServiceRequest();
    Relays CurrentRelays() const;
    // Fails the unit with -300 when the change cannot be saved.
    void ChangeRelays(const std::function<void(Relays&)>& change, bool& failed);

    Relays m_relay{};  // without a state file
    std::optional<StateFile> m_stateFile;
    std::deque<ScpiError> m_errors;
    int m_eventStatus = 0;
    int m_eventStatusEnable = 0;     // *ESE
    int m_serviceRequestEnable = 0;  // *SRE
    bool m_requesting = false;       // the request-service bit, as last seen
    unsigned m_serviceRequests = 0;
    Access m_access = Access::Full;  // the message's being executed
};

}  // namespace kvm4410
