#pragma once
// The core channel's arguments as the server decodes them, in place of rpcgen's routines for the
// calls that carry data: each takes no more than the server allows (a record's worth at most), so
// that a length on the wire never decides what the server allocates, and the address family is
// read as the integer it is on the wire, whatever value it holds.

#include <cstddef>

#include "vxi11.h"

namespace kvm4410 {

// The longest device name taken: longer than any the device answers to.
inline constexpr u_int kMaxDeviceName = 256;

// create_link's, with the device name counted, so that a NUL inside it shows.
struct CreateLinkArguments {
    int clientId;
    bool_t lockDevice;
    u_int lockTimeout;
    u_int deviceLength;
    char* device;
};
bool_t DecodeCreateLink(XDR* xdr, CreateLinkArguments* arguments);

// device_write's and device_docmd's, their data no longer than maxRecvSize.
bool_t DecodeWrite(XDR* xdr, Device_WriteParms* arguments);
bool_t DecodeDocmd(XDR* xdr, Device_DocmdParms* arguments);

// create_intr_chan's, the family an integer.
struct RemoteFuncArguments {
    u_int hostAddr;
    u_int hostPort;
    u_int progNum;
    u_int progVers;
    int progFamily;
};
bool_t DecodeRemoteFunc(XDR* xdr, RemoteFuncArguments* arguments);

}  // namespace kvm4410
