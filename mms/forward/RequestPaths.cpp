#include "RequestPaths.h"

#include "CNumIdPath.h"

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

std::vector<std::int32_t> RequestPathStringIds(const std::vector<std::uint8_t>& packed)
{
    std::vector<std::int32_t> ids;
    CNumIdPath path;
    if (packed.empty() || !path.SetFromCompressedBytes(packed.data(), static_cast<std::uint32_t>(packed.size())))
        return ids;
    for (int i = 0; i < path.GetCount(); ++i) {
        const auto& e = path.GetElement(i);
        if (e.kind != 0) continue;
        for (int k = 0; k < e.count && k < 3; ++k) ids.push_back(e.ids[k]);
    }
    return ids;
}

} // namespace MMS
