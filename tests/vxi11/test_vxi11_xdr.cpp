// The XDR that rpcgen makes from vxi11.x, word for word against the protocol's layouts: argument
// order (the generic calls put flags and lock_timeout before io_timeout, read and write the
// other way round), opaque data padded to whole words, and the 40-byte bound on an SRQ handle.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vxi11.h"

namespace {

using Words = std::vector<std::uint32_t>;

// What the encoder writes, as host-order words; nothing when it refuses. Called through its own
// type, as libtirpc's callers do not: a sanitizer checks the calls made here.
template <typename Value>
std::optional<Words> Encode(bool_t (*encoder)(XDR*, Value*), Value* value)
{
    // The longest layout below, the 40-byte handle, takes 13 words or 52 bytes, so a refusal comes
    // from the encoder's own bound and not from a full buffer.
    std::vector<char> buffer(256);
    XDR xdr;
    xdrmem_create(&xdr, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
    const bool encoded = encoder(&xdr, value) != 0;
    // Read the position while the stream still exists; in a memory stream it is the number of
    // bytes written.
    const u_int length = xdr_getpos(&xdr);
    xdr_destroy(&xdr);
    if (!encoded) return std::nullopt;
    // XDR pads every item to four bytes, so the division leaves no remainder.
    Words words(length / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Unsigned bytes keep values from 0x80 up from being sign-extended; 67 70 69 62 becomes
        // 0x67706962 on any host.
        const auto* byte = reinterpret_cast<const unsigned char*>(buffer.data() + 4 * i);
        words[i] = std::uint32_t{byte[0]} << 24 | std::uint32_t{byte[1]} << 16 | std::uint32_t{byte[2]} << 8 |
                   std::uint32_t{byte[3]};
    }
    return words;
}

// Writable arrays, because the XDR structures hold plain char pointers.
char kData[] = "*IDN?\n";
char kDevice[] = "gpib0,9,14";
// 40 digits and the terminator, so even the 41-byte case below stays inside the array.
char kHandle[41] = "0123456789012345678901234567890123456789";

struct Layout {
    const char* name;
    std::function<std::optional<Words>()> encode;
    // Empty when the encoder must refuse the value.
    std::optional<Words> expected;
};

TEST(Vxi11Xdr, ArgumentsGoOnTheWireInTheProtocolsOrder)
{
    // The two timeouts of a call differ (1000 for io, 2000 for lock), so swapping them changes the
    // words.
    const std::vector<Layout> layouts = {
        {"create_link",
         [] {
             // The string's length, 10, comes first; its last two characters, "14", are filled up
             // with two zero bytes to 0x31340000.
             Create_LinkParms parms{7, 1, 2500, kDevice};
             return Encode(xdr_Create_LinkParms, &parms);
         },
         Words{7, 1, 2500, 10, 0x67706962, 0x302c392c, 0x31340000}},
        {"device_write",
         [] {
             // The flags 8 and 1 combine to 9, and six data bytes take two words.
             Device_WriteParms parms{3, 1000, 2000, VXI11_FLAG_END | VXI11_FLAG_WAITLOCK, {6, kData}};
             return Encode(xdr_Device_WriteParms, &parms);
         },
         Words{3, 1000, 2000, 9, 6, 0x2a49444e, 0x3f0a0000}},
        {"device_read",
         [] {
             // The termination character, though a single char, takes a whole word: 10.
             Device_ReadParms parms{3, 512, 1000, 2000, VXI11_FLAG_TERMCHRSET, '\n'};
             return Encode(xdr_Device_ReadParms, &parms);
         },
         Words{3, 512, 1000, 2000, 128, 10}},
        {"generic (readstb, trigger, clear, remote, local)",
         [] {
             Device_GenericParms parms{3, VXI11_FLAG_WAITLOCK, 2000, 1000};
             return Encode(xdr_Device_GenericParms, &parms);
         },
         Words{3, 1, 2000, 1000}},
        {"device_lock",
         [] {
             Device_LockParms parms{3, VXI11_FLAG_WAITLOCK, 2000};
             return Encode(xdr_Device_LockParms, &parms);
         },
         Words{3, 1, 2000}},
        {"create_intr_chan",
         [] {
             // The expected words are literals, so a changed constant in the generated header
             // fails here.
             Device_RemoteFunc parms{0x7f000001, 40000, DEVICE_INTR, DEVICE_INTR_VERSION, DEVICE_TCP};
             return Encode(xdr_Device_RemoteFunc, &parms);
         },
         Words{0x7f000001, 40000, 0x0607B1, 1, 0}},
        {"device_enable_srq, a 40-byte handle",
         [] {
             // 40 bytes fill ten words exactly, with no padding.
             Device_EnableSrqParms parms{3, 1, {40, kHandle}};
             return Encode(xdr_Device_EnableSrqParms, &parms);
         },
         Words{3, 1, 40, 0x30313233, 0x34353637, 0x38393031, 0x32333435, 0x36373839, 0x30313233, 0x34353637,
               0x38393031, 0x32333435, 0x36373839}},
        {"device_enable_srq, a 41-byte handle is refused",
         [] {
             // One byte over the bound: the encoder returns false and Encode gives nullopt.
             Device_EnableSrqParms parms{3, 1, {41, kHandle}};
             return Encode(xdr_Device_EnableSrqParms, &parms);
         },
         std::nullopt},
    };
    for (const Layout& layout : layouts) EXPECT_EQ(layout.encode(), layout.expected) << layout.name;
}

TEST(Vxi11Xdr, ReadReplyDecodesReasonAndData)
{
    // error 0, reason END | CHR, 3 bytes "1;\n" padded.
    const unsigned char wire[] = {0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 3, '1', ';', '\n', 0};
    // xdrmem_create takes a non-const pointer, even for decoding, hence the copy.
    std::vector<char> buffer(wire, wire + sizeof wire);
    XDR xdr;
    xdrmem_create(&xdr, buffer.data(), static_cast<u_int>(buffer.size()), XDR_DECODE);
    // Zeroed, because a null data_val makes the decoder allocate the data itself.
    Device_ReadResp reply{};
    ASSERT_TRUE(xdr_Device_ReadResp(&xdr, &reply));
    xdr_destroy(&xdr);
    EXPECT_EQ(reply.error, VXI11_ERR_NONE);
    EXPECT_EQ(reply.reason, VXI11_REASON_END | VXI11_REASON_CHR);
    // data_len is 3: it leaves out the padding byte, and the data has no terminator to rely on.
    EXPECT_EQ(std::string(reply.data.data_val, reply.data.data_len), "1;\n");
    // Releases the data that the decoder allocated, so it comes after the last look at reply.
    xdr_free(reinterpret_cast<xdrproc_t>(xdr_Device_ReadResp), reinterpret_cast<char*>(&reply));
}

}  // namespace
