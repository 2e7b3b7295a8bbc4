// The streaming TPKT framer fed a byte stream in arbitrary chunks must hand
// out exactly the TPKTs, and stop at exactly the error, that decoding the
// whole stream at once gives; draining after each chunk, it never refuses a
// chunk of up to one TPKT.
#include "Tpkt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace MmsKit::Iso;

namespace {

std::uint64_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h | 1;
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
    // The same stream in chunks of 1 to 7 bytes, now and then up to two
    // whole TPKTs.
    CTpktFramer framer(maxLength);
    std::uint64_t state = Hash(in.data(), in.size()) ^ maxLength;
    std::vector<std::vector<std::uint8_t>> got;
    TpktStatus last = TpktStatus::Incomplete;
    for (std::size_t at = 0; at < in.size() && last == TpktStatus::Incomplete;) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::size_t n = (state & 3) != 0 ? 1 + (state >> 8) % 7 : 1 + (state >> 8) % maxLength;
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
