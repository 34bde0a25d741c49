// The labels file reader on any input, read whole and read from a stream that fails part-way: it
// must return, and every entry must stay terminated within its 8 characters.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>

#include "core/LabelsFile.h"
#include "instrument/Instrument.h"
#include "support/FailingStreamBuffer.h"

namespace {

// An instrument that answers one of the address texts the reader meets in practice.
class AddressInstrument : public CInstrument {
public:
    explicit AddressInstrument(std::string address) : m_address(std::move(address)) {}
    void SelfTest(char* text) override { text[0] = '\0'; }
    std::string GetAddressString() override { return m_address; }

private:
    std::string m_address;
};

const char* const kAddresses[] = {"VXI0::112::INSTR", "GPIB0::9::14::INSTR", "Addr Unknown", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input's size picks the card, so that every section rule is reached without a format.
    AddressInstrument instrument(kAddresses[size % (sizeof kAddresses / sizeof kAddresses[0])]);
    LabelEntries labels;
    std::memset(labels, 0, sizeof labels);
    for (int entry = 0; entry < kLabelCount; ++entry) {
        std::snprintf(labels[entry], kLabelSize, entry < 4 ? "Col %d" : "Row %d", entry % 4);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream file(text);
    ReadLabelsFile(file, instrument, labels);
    // The same text once more over what the first reading left, failing at a place that the
    // input's first byte picks.
    FailingStreamBuffer failing(text, size == 0 ? 0 : data[0] % (size + 1));
    std::istream failingFile(&failing);
    ReadLabelsFile(failingFile, instrument, labels);
    for (const char* label : labels) {
        if (std::memchr(label, '\0', kLabelSize) == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}
