// The streaming TPKT framer fed a byte stream in arbitrary chunks must hand
// out exactly the TPKTs, and stop at exactly the error, that decoding the
// whole stream at once gives; draining after each chunk, it never refuses a
// chunk of up to one TPKT.
#include "CFuzzChunker.h"
#include "Tpkt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace MmsKit::Iso;

namespace {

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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    Check(in, kTpktMaxLength);
    Check(in, 128 + kTpktHeaderSize);   // a peer's small TPDU size
    return 0;
}
