// TPKT and COTP decoders, TPDU by TPDU as a connection takes them. An input
// that starts with the TPKT version is a run of TPKTs; any other input is
// one TPDU, decoded as if a TPKT carried it. Every TPDU that decodes is
// encoded again and must decode to the same fields; DTs of a run are
// reassembled with a small and a large TSDU bound, as a connection does;
// a refused TPDU gets its ER cause, and a CR the TPDU size a server would
// offer for it.
#include "Cotp.h"
#include "Tpkt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace MmsKit::Iso;

namespace {

void Same(bool condition)
{
    if (!condition) std::abort();
}

void CheckTpdu(Bytes tpdu, CCotpReassembly& small, CCotpReassembly& large)
{
    CotpPdu pdu;
    const CotpStatus status = DecodeCotp(tpdu, pdu);
    if (status != CotpStatus::Ok) {
        const std::uint8_t cause = CotpRejectCause(status);
        Same(cause == kCotpRejectInvalidParamValue || cause == kCotpRejectInvalidTpdu);
        std::vector<std::uint8_t> buf(64 + tpdu.size());
        COctetWriter w(buf);
        Same(EncodeCotpEr(w, 0x1234, cause, tpdu.first(tpdu.size() < 32 ? tpdu.size() : 32)) == 0);
        CotpPdu er;
        Same(DecodeCotp(w.Written(), er) == CotpStatus::Ok && er.kind == CotpKind::Er && er.reason == cause);
        return;
    }
    std::vector<std::uint8_t> buf(256 + tpdu.size());
    COctetWriter w(buf);
    CotpPdu again;
    switch (pdu.kind) {
    case CotpKind::Cr:
    case CotpKind::Cc: {
        Same(EncodeCotpConnect(w, pdu.kind == CotpKind::Cr ? kCotpCr : kCotpCc, pdu.connect) == 0);
        Same(DecodeCotp(w.Written(), again) == CotpStatus::Ok);
        Same(again.kind == pdu.kind && again.connect.tpduSize == pdu.connect.tpduSize &&
             again.connect.srcRef == pdu.connect.srcRef && again.connect.dstRef == pdu.connect.dstRef &&
             again.connect.calledTsap == pdu.connect.calledTsap &&
             again.connect.callingTsap == pdu.connect.callingTsap);
        const std::uint32_t offered = CotpNegotiateSize(pdu.connect.tpduSize, 1024);
        Same(offered >= kCotpMinTpduSize && offered <= 1024 && (offered & (offered - 1)) == 0);
        Same(pdu.connect.tpduSize == 0 || offered <= pdu.connect.tpduSize);
        break;
    }
    case CotpKind::Dr:
        Same(EncodeCotpDr(w, pdu.dstRef, pdu.srcRef, pdu.reason) == 0);
        Same(DecodeCotp(w.Written(), again) == CotpStatus::Ok);
        Same(again.kind == CotpKind::Dr && again.dstRef == pdu.dstRef && again.srcRef == pdu.srcRef &&
             again.reason == pdu.reason);
        break;
    case CotpKind::Er:
        Same(EncodeCotpEr(w, pdu.dstRef, pdu.reason, {}) == 0);
        Same(DecodeCotp(w.Written(), again) == CotpStatus::Ok);
        Same(again.kind == CotpKind::Er && again.dstRef == pdu.dstRef && again.reason == pdu.reason);
        break;
    case CotpKind::Dt: {
        Same(EncodeCotpDtHeader(w, pdu.eot) == 0);
        w.Put(pdu.userData);
        Same(DecodeCotp(w.Written(), again) == CotpStatus::Ok);
        Same(again.kind == CotpKind::Dt && again.eot == pdu.eot &&
             std::vector<std::uint8_t>(again.userData.begin(), again.userData.end()) ==
                 std::vector<std::uint8_t>(pdu.userData.begin(), pdu.userData.end()));
        for (CCotpReassembly* r : {&small, &large}) {
            const CCotpReassembly::Result result = r->Add(pdu.userData, pdu.eot);
            if (result == CCotpReassembly::Result::TooLong) r->Reset();
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    CCotpReassembly small(64), large(8192);
    if (size == 0 || data[0] != kTpktVersion) {
        CheckTpdu(in, small, large);
        return 0;
    }
    for (std::size_t at = 0; at < size;) {
        Bytes tpdu;
        std::size_t used = 0;
        if (DecodeTpkt(in.subspan(at), tpdu, used) != TpktStatus::Ok) break;
        std::vector<std::uint8_t> buf(used);
        COctetWriter w(buf);
        // The same bytes again, but for the reserved one, which a receiver ignores.
        Same(EncodeTpkt(w, tpdu) == 0 && w.Written().size() == used && w.Written()[0] == in[at] &&
             std::equal(w.Written().begin() + 2, w.Written().end(), in.begin() + static_cast<std::ptrdiff_t>(at + 2)));
        CheckTpdu(tpdu, small, large);
        at += used;
    }
    return 0;
}
