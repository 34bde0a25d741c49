// kvm4410-sim's VXI-11 core channel on any bytes a client could send over one connection: calls
// of every procedure, lengths that lie, fragments of any size, garbage. Nothing may crash, leak,
// hang, or take more memory than the server allows a connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PeerBytes.h"
#include "SharedCard.h"
#include "Vxi11Server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One server for the run, as one simulator serves connection after connection; its card
    // lives in memory. Its listening sockets are never served: the input is the one connection.
    static kvm4410::SharedCard card("");
    static kvm4410::Vxi11Server server(card, "127.0.0.1", "0", 9, 14, std::chrono::milliseconds(200));
    PeerBytes peer(std::string_view(reinterpret_cast<const char*>(data), size));
    server.ServeCore(peer.Ours());
    peer.CloseOurs();
    return 0;
}
