// The streaming TPKT framer fed a byte stream in arbitrary chunks must hand
// out exactly the TPKTs, and stop at exactly the error, that decoding the
// whole stream at once gives; draining after each chunk, it never refuses a
// chunk of up to one TPKT. The TPKTs then go the way a connection takes
// them: COTP decoded, DTs reassembled into TSDUs, and each TSDU unwrapped
// through session, presentation and ACSE; a TSDU segmented again at the
// stream's TPDU size frames and reassembles to the same bytes.
#include "CFuzzChunker.h"
#include "Cotp.h"
#include "IsoLink.h"
#include "Tpkt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace MmsKit::Iso;

namespace {

// The TSDU of DT TPKTs, reassembled; false when one is not a DT.
bool Reassemble(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& tsdu)
{
    CCotpReassembly r(1 << 16);
    for (std::size_t at = 0; at < stream.size();) {
        Bytes tpdu;
        std::size_t used = 0;
        CotpPdu pdu;
        if (DecodeTpkt(Bytes(stream).subspan(at), tpdu, used) != TpktStatus::Ok ||
            DecodeCotp(tpdu, pdu) != CotpStatus::Ok || pdu.kind != CotpKind::Dt)
            return false;
        at += used;
        if (r.Add(pdu.userData, pdu.eot) == CCotpReassembly::Result::Complete) {
            tsdu = r.Tsdu();
            return at == stream.size();
        }
    }
    return false;
}

void Follow(const std::vector<std::vector<std::uint8_t>>& tpkts, std::size_t maxLength)
{
    std::uint32_t tpduSize = kCotpMinTpduSize;
    CCotpReassembly reassembly(8192);
    for (const std::vector<std::uint8_t>& tpkt : tpkts) {
        CotpPdu pdu;
        if (DecodeCotp(Bytes(tpkt).subspan(kTpktHeaderSize), pdu) != CotpStatus::Ok) continue;
        if (pdu.kind == CotpKind::Cr || pdu.kind == CotpKind::Cc) {
            tpduSize = CotpNegotiateSize(pdu.connect.tpduSize, static_cast<std::uint32_t>(maxLength - kTpktHeaderSize));
            continue;
        }
        if (pdu.kind != CotpKind::Dt) continue;
        const CCotpReassembly::Result result = reassembly.Add(pdu.userData, pdu.eot);
        if (result == CCotpReassembly::Result::TooLong) {
            reassembly.Reset();
            continue;
        }
        if (result != CCotpReassembly::Result::Complete) continue;
        const std::vector<std::uint8_t> tsdu = reassembly.Tsdu();
        IsoIndication indication;
        if (UnwrapTsdu(tsdu, indication) == IsoStatus::Ok && indication.event == IsoEvent::ConnectRequest)
            (void)NegotiateContexts(indication.pres);
        std::vector<std::uint8_t> segmented, back;
        SegmentTsdu(tsdu, tpduSize, segmented);
        if (!Reassemble(segmented, back) || back != tsdu) std::abort();
    }
}

void Check(Bytes in, std::size_t maxLength)
{
    // Whole-stream reference.
    std::vector<std::vector<std::uint8_t>> expected;
    TpktStatus end = TpktStatus::Incomplete;
    for (std::size_t at = 0;;) {
        Bytes tpdu;
        std::size_t used = 0;
        end = DecodeTpkt(in.subspan(at), tpdu, used, maxLength);
        if (end != TpktStatus::Ok) break;
        expected.emplace_back(in.begin() + static_cast<std::ptrdiff_t>(at),
                              in.begin() + static_cast<std::ptrdiff_t>(at + used));
        at += used;
    }
    // The same stream in chunks of 1 to 7 bytes, now and then up to one
    // whole TPKT.
    CTpktFramer framer(maxLength);
    MmsKit::FuzzTest::CFuzzChunker chunks(in.data(), in.size(), maxLength);
    std::vector<std::vector<std::uint8_t>> got;
    TpktStatus last = TpktStatus::Incomplete;
    for (std::size_t at = 0; at < in.size() && last == TpktStatus::Incomplete;) {
        std::size_t n = chunks.Next();
        n = std::min(n, in.size() - at);
        if (!framer.Feed(in.subspan(at, n))) std::abort();
        at += n;
        std::vector<std::uint8_t> tpkt;
        while ((last = framer.Next(tpkt)) == TpktStatus::Ok) got.push_back(tpkt);
    }
    if (got != expected || last != end) std::abort();
    Follow(expected, maxLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Check(in, kTpktMaxLength);
    Check(in, 128 + kTpktHeaderSize);   // a peer's small TPDU size
    return 0;
}
