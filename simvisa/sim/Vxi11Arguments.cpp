/*
 * Decodes arguments field by field in wire order, stopping at the first field that fails. The same
 * routines serve for freeing: run by xdr_free, they release the buffers that xdr_bytes allocated
 * on finding a null pointer, so the structs must start zeroed.
 */
#include "Vxi11Arguments.h"

#include "DeviceLinkTable.h"

namespace kvm4410 {

bool_t DecodeCreateLink(XDR* xdr, CreateLinkArguments* arguments)
{
    // The name arrives as a length and bytes with no terminating NUL. A length of 257 fails the
    // decoding before anything is allocated for it.
    return xdr_int(xdr, &arguments->clientId) && xdr_bool(xdr, &arguments->lockDevice) &&
           xdr_u_int(xdr, &arguments->lockTimeout) &&
           xdr_bytes(xdr, &arguments->device, &arguments->deviceLength, kMaxDeviceName);
}

bool_t DecodeWrite(XDR* xdr, Device_WriteParms* arguments)
{
    // Data over kMaxRecvSize fails the whole call; it is not cut short.
    return xdr_int(xdr, &arguments->lid) && xdr_u_int(xdr, &arguments->io_timeout) &&
           xdr_u_int(xdr, &arguments->lock_timeout) && xdr_int(xdr, &arguments->flags) &&
           xdr_bytes(xdr, &arguments->data.data_val, &arguments->data.data_len,
                     DeviceLinkTable::kMaxRecvSize);
}

bool_t DecodeDocmd(XDR* xdr, Device_DocmdParms* arguments)
{
    return xdr_int(xdr, &arguments->lid) && xdr_int(xdr, &arguments->flags) &&
           xdr_u_int(xdr, &arguments->io_timeout) && xdr_u_int(xdr, &arguments->lock_timeout) &&
           xdr_int(xdr, &arguments->cmd) && xdr_bool(xdr, &arguments->network_order) &&
           xdr_int(xdr, &arguments->datasize) &&
           xdr_bytes(xdr, &arguments->data_in.data_in_val, &arguments->data_in.data_in_len,
                     DeviceLinkTable::kMaxRecvSize);
}

bool_t DecodeRemoteFunc(XDR* xdr, RemoteFuncArguments* arguments)
{
    return xdr_u_int(xdr, &arguments->hostAddr) && xdr_u_int(xdr, &arguments->hostPort) &&
           xdr_u_int(xdr, &arguments->progNum) && xdr_u_int(xdr, &arguments->progVers) &&
           xdr_int(xdr, &arguments->progFamily);
}

}  // namespace kvm4410
