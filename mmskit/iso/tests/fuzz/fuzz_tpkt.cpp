// TPKT and COTP decoders; a decoded CR/CC is encoded again and must decode
// to the same fields.
#include "Cotp.h"
#include "Tpkt.h"

#include <cstdlib>
#include <vector>

using namespace MmsKit::Iso;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Bytes tpdu;
    std::size_t used = 0;
    if (DecodeTpkt(in, tpdu, used) != TpktStatus::Ok) return 0;
    CotpPdu pdu;
    if (DecodeCotp(tpdu, pdu) != CotpStatus::Ok) return 0;
    if (pdu.kind == CotpKind::Cr || pdu.kind == CotpKind::Cc) {
        std::vector<std::uint8_t> buf(256);
        COctetWriter w(buf);
        if (EncodeCotpConnect(w, pdu.kind == CotpKind::Cr ? kCotpCr : kCotpCc, pdu.connect) != 0) std::abort();
        CotpPdu again;
        if (DecodeCotp(w.Written(), again) != CotpStatus::Ok) std::abort();
        if (again.connect.tpduSize != pdu.connect.tpduSize || again.connect.srcRef != pdu.connect.srcRef ||
            again.connect.calledTsap != pdu.connect.calledTsap || again.connect.callingTsap != pdu.connect.callingTsap)
            std::abort();
    }
    CCotpReassembly r(1024);
    if (pdu.kind == CotpKind::Dt) r.Add(pdu.userData, pdu.eot);
    return 0;
}
