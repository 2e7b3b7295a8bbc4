// Session, presentation and ACSE decoders stacked; decoded data is wrapped
// again and must give the same MMS PDU.
#include "IsoLink.h"

#include <algorithm>
#include <cstdlib>

using namespace MmsKit::Iso;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IsoIndication ind;
    if (UnwrapTsdu(Bytes(data, size), ind) != IsoStatus::Ok) return 0;
    if (ind.event == IsoEvent::ConnectRequest) NegotiateContexts(ind.pres);
    if (ind.event != IsoEvent::Data) return 0;
    // Re-wrapping sends the PDU as a single ASN.1 value; octet-aligned data
    // that is not exactly one BER element cannot come back the same.
    MmsKit::CBerReader one(ind.mms);
    MmsKit::SBerElement el;
    if (one.Read(el) != MmsKit::BerStatus::Ok || !one.AtEnd()) return 0;
    std::vector<std::uint8_t> tsdu;
    if (WrapData(ind.pres.userContext, ind.mms, tsdu) != 0) std::abort();
    IsoIndication again;
    if (UnwrapTsdu(tsdu, again) != IsoStatus::Ok || again.event != IsoEvent::Data ||
        !std::equal(again.mms.begin(), again.mms.end(), ind.mms.begin(), ind.mms.end()))
        std::abort();
    return 0;
}
