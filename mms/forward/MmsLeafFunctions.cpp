#include "MmsLeafFunctions.h"

#include "CMmsRequests.h"

#include <algorithm>
#include <cstring>

namespace MMS {

using MmsKit::Server::CLeafCall;

namespace {

void Done(CLeafCall& call, bool ok, int code = 0)
{
    if (!ok) call.errorCode = code;
    call.server->LeafDone(call, ok);
}

// Sets the bit count of a variable bit string leaf (i16 count, then bits).
void SetBitCount(CLeafCall& call, std::int16_t bits)
{
    std::int16_t n = 0;
    std::memcpy(&n, call.data, 2);
    if (n != bits) std::memcpy(call.data, &bits, 2);
}

bool IsVariableBits(const CLeafCall& call, std::int32_t minSize)
{
    return call.data != nullptr && call.rt != nullptr && call.rt->tag == MmsKit::RtTag::BitString &&
           call.rt->value < 0 && call.rt->dataSize >= minSize;
}

void HardwareFault(CLeafCall& call) { Done(call, false, 1); }

} // namespace

void mvlu_standard_rd_ind(CLeafCall& call) { Done(call, true); }

void mvlu_standard_q_rd_ind(CLeafCall& call)
{
    // A quality the mapping never wrote reads as invalid with failure set.
    if (IsVariableBits(call, 4)) {
        std::int16_t n = 0;
        std::memcpy(&n, call.data, 2);
        if (n != 13) {
            SetBitCount(call, 13);
            call.data[2] = 0x42;
            call.data[3] = 0x00;
        }
    }
    Done(call, true);
}

void mvlu_standard_check_rd_ind(CLeafCall& call)
{
    if (IsVariableBits(call, 3)) SetBitCount(call, 2);
    Done(call, true);
}

void mvlu_vendor_rd_ind(CLeafCall& call)
{
    if (call.data != nullptr && call.rt != nullptr && call.rt->dataSize > 0) {
        const std::size_t room = static_cast<std::size_t>(call.rt->dataSize);
        const std::size_t n = std::min(std::strlen(kMmsVendorName), room - 1);
        std::memset(call.data, 0, room);
        std::memcpy(call.data, kMmsVendorName, n);
    }
    Done(call, true);
}

void mvlu_direct_rd_ind(CLeafCall& call)
{
    if (CMmsRequests* r = CMmsRequests::GetInstance()) return r->DirectRead(call);
    HardwareFault(call);
}

void mvlu_null_wr_ind(CLeafCall& call)
{
    if (CMmsRequests* r = CMmsRequests::GetInstance()) return r->ForwardWrite(call);
    HardwareFault(call);
}

void u_no_wr(CLeafCall& call) { Done(call, false, 3); }

std::vector<MmsKit::Server::LeafFunction> MmsGeneralReadLeaves()
{
    std::vector<MmsKit::Server::LeafFunction> t(kMmsReadLeafCount, nullptr);
    t[0] = mvlu_standard_rd_ind;
    t[1] = mvlu_standard_q_rd_ind;
    t[2] = mvlu_direct_rd_ind;
    t[3] = mvlu_standard_check_rd_ind;
    t[4] = mvlu_vendor_rd_ind;
    return t;
}

std::vector<MmsKit::Server::LeafFunction> MmsGeneralWriteLeaves()
{
    std::vector<MmsKit::Server::LeafFunction> t(kMmsWriteLeafCount, nullptr);
    t[0] = mvlu_null_wr_ind;
    t[5] = u_no_wr;
    return t;
}

void MmsInstallGeneralLeaves(MmsKit::Server::CMmsServer& server)
{
    server.SetReadLeaves(MmsGeneralReadLeaves());
    server.SetWriteLeaves(MmsGeneralWriteLeaves());
    // The control model hands over a selected object's operate leaf.
    server.ControlModel().SetHook([](CLeafCall& call) { Done(call, true); });
}

} // namespace MMS
