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

} // namespace MMS
