#include "RequestPaths.h"

#include "CNumIdPath.h"
#include "RuntimeType.h"


namespace MMS {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::tCompressedPath;

tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base)
{
    tCompressedPath p;
    p.Set(static_cast<std::uint32_t>(base.size()), base.data());
    return p;
}

tCompressedPath RequestPathOf(const std::vector<std::uint8_t>& base, const std::vector<std::uint8_t>& sub)
{
    if (sub.empty()) return RequestPathOf(base);
    CNumIdPath joined;
    if (!joined.SetFromCompressedBytes(base.data(), static_cast<std::uint32_t>(base.size())) ||
        !joined.AppendPath(RequestPathOf(sub)))
        return RequestPathOf(base);
    return joined.GetCompressedPath();
}

std::vector<SArrayIndex> LeafArrayIndices(const MmsKit::SVariable& variable, std::size_t element,
                                          const std::uint8_t* data)
{
    using MmsKit::RtTag;
    const MmsKit::RtSpan type = variable.type;
    std::vector<SArrayIndex> out;
    if (element >= type.size() || data == nullptr || variable.data == nullptr) return out;
    // The structures and arrays that enclose the leaf, outermost first.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < element; ++i) {
        const RtTag tag = type[i].tag;
        if (tag == RtTag::StructStart || tag == RtTag::ArrayStart) open.push_back(i);
        else if ((tag == RtTag::StructEnd || tag == RtTag::ArrayEnd) && !open.empty()) open.pop_back();
    }
    const std::ptrdiff_t shift = data - (variable.data + type[element].dataOffset);
    if (shift < 0) return out;
    // The logical node, its FC component and the data object come first;
    // the relative path names what lies below the data object.
    std::ptrdiff_t rest = shift;
    std::size_t position = 0;
    for (std::size_t k = 0; k < open.size(); ++k) {
        const MmsKit::SRuntimeElement& e = type[open[k]];
        const bool below = k >= 3;
        if (below && e.name != nullptr) ++position;
        if (e.tag != RtTag::ArrayStart) continue;
        const std::int32_t span = MmsKit::ElementDataSize(type, open[k] + 1);
        if (span <= 0) return {};
        const std::ptrdiff_t index = rest / span;
        rest -= index * span;
        // An array that is the data object itself has no name in the path.
        if (below && e.name != nullptr && index < e.value) out.push_back({position - 1, static_cast<std::uint32_t>(index)});
    }
    return out;
}

std::vector<std::uint8_t> IndexedSubPath(const std::vector<std::uint8_t>& sub, const std::vector<SArrayIndex>& indices,
                                         std::int32_t (*sid)(const std::string& text))
{
    if (indices.empty() || sub.empty()) return sub;
    CNumIdPath path;
    if (!path.SetFromCompressedBytes(sub.data(), static_cast<std::uint32_t>(sub.size()))) return sub;
    std::vector<Orvanta::Korvelan::Scl::tNumIdPathElement> elements;
    for (int i = 0; i < path.GetCount(); ++i) elements.push_back(path.GetElement(i));
    for (const SArrayIndex& a : indices) {
        if (a.position >= elements.size()) return sub;
        auto& e = elements[a.position];
        if (e.kind != 0 || e.count != 1) return sub;
        const std::int32_t ids[2] = {e.ids[0], sid(std::to_string(a.index))};
        e = Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(ids, 2);
    }
    CNumIdPath indexed;
    if (!indexed.SetElements(elements.data(), static_cast<int>(elements.size()))) return sub;
    const tCompressedPath packed = indexed.GetCompressedPath();
    return packed.GetData() ? std::vector<std::uint8_t>(packed.GetData(), packed.GetData() + packed.GetLength())
                            : sub;
}

} // namespace MMS
