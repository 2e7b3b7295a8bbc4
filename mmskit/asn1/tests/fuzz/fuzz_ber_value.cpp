// Decodes any BER input as a tree of elements, checking every primitive with
// the value decoders; re-encodes the tree with definite lengths, decodes it
// again and compares the two trees.
#include "CBerReader.h"
#include "CBerWriter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace MmsKit;

namespace {

struct SNode {
    SBerTag tag;
    std::vector<std::uint8_t> content;  // primitive only
    std::vector<SNode> children;
    bool operator==(const SNode&) const = default;
};

bool Parse(CBerReader& r, std::vector<SNode>& out)
{
    while (!r.AtEnd()) {
        SBerElement e;
        if (r.Read(e) != BerStatus::Ok) {
            return false;
        }
        SNode n;
        n.tag = e.tag;
        if (e.tag.constructed) {
            CBerReader inner;
            if (r.Enter(e, inner) != BerStatus::Ok || !Parse(inner, n.children)) {
                return false;
            }
        } else {
            n.content.assign(e.content.begin(), e.content.end());
            // Exercise every value decoder on the contents.
            std::int64_t i;
            std::uint64_t u;
            bool b;
            SBitString bits;
            double d;
            bool isDouble;
            SBinaryTime bt;
            SUtcTime t;
            std::string_view s;
            (void)DecodeInteger(e.content, i);
            (void)DecodeUnsigned(e.content, u);
            (void)DecodeBoolean(e.content, b);
            if (DecodeBitString(e.content, bits) == BerStatus::Ok && bits.bitCount > 0) {
                (void)bits.Bit(bits.bitCount - 1);
            }
            (void)DecodeFloatingPoint(e.content, d, isDouble);
            (void)DecodeBinaryTime(e.content, bt);
            (void)DecodeUtcTime(e.content, t);
            (void)DecodeVisibleString(e.content, s);
            // An identifier that decodes encodes back to the same bytes.
            std::vector<std::uint32_t> arcs;
            std::vector<std::uint8_t> again;
            if (DecodeObjectIdentifier(e.content, arcs) == BerStatus::Ok &&
                (!EncodeObjectIdentifier(arcs, again) || !std::equal(again.begin(), again.end(), e.content.begin(),
                                                                      e.content.end())))
                std::abort();
        }
        out.push_back(std::move(n));
    }
    return true;
}

void Encode(CBerWriter& w, const std::vector<SNode>& nodes)
{
    for (const SNode& n : nodes) {
        if (n.tag.constructed) {
            const std::size_t mark = w.Begin(n.tag);
            Encode(w, n.children);
            w.End(mark);
        } else {
            w.WritePrimitive(n.tag, ByteSpan(n.content.data(), n.content.size()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CBerReader r(ByteSpan(data, size));
    std::vector<SNode> tree;
    if (!Parse(r, tree)) {
        return 0;
    }
    CBerWriter counter;
    Encode(counter, tree);
    std::vector<std::uint8_t> buffer(counter.Size());
    CBerWriter w(buffer);
    Encode(w, tree);
    if (!w.Ok() || w.Size() != counter.Size()) {
        std::abort();
    }
    CBerReader again(w.Written());
    std::vector<SNode> tree2;
    if (!Parse(again, tree2) || !(tree == tree2)) {
        std::abort();
    }
    return 0;
}
