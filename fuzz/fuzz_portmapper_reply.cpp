// Any bytes as the answer to the broadcast that looks for VXI-11 hosts: whoever is on the local
// network may send them. The first four bytes are the call's transaction id, the rest the reply;
// a reply is taken or refused, and nothing may read beyond it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "net/HostBroadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    std::uint32_t xid = 0;
    std::memcpy(&xid, data, sizeof xid);
    // The reply's own xid in the byte order it travels in, so that the parser gets past it.
    const std::span<const std::uint8_t> reply(data + 4, size - 4);
    const std::uint32_t travelled = reply.size() >= 4
                                        ? (std::uint32_t{reply[0]} << 24) | (std::uint32_t{reply[1]} << 16) |
                                              (std::uint32_t{reply[2]} << 8) | std::uint32_t{reply[3]}
                                        : xid;
    if (const auto port = simvisa::GetPortReply(reply, (xid & 1) != 0 ? xid : travelled)) {
        if (*port == 0) __builtin_trap();  // port 0 is "no such program", never a host
    }
    return 0;
}
