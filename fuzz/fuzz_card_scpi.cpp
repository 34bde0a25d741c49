// The card's SCPI parser on any bytes, cut into lines as the simulator cuts what a client sends.
// Every message must be answered or refused; nothing may crash, hang or grow without bound.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CardModel.h"
#include "LineFramer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvm4410::CardModel card;
    kvm4410::LineFramer framer("\n", 256);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kvm4410::LineFramer::Sink execute = [&](std::string_view line, bool overlong) {
        if (overlong)
            card.RefuseOverlong();
        else
            card.Execute(line);
    };
    framer.Feed(bytes, execute);
    framer.End(execute);
    return 0;
}
