#include "MmsComponentValues.h"

#include <algorithm>
#include <cstring>

namespace MMS {

std::uint8_t* ComponentData(const MmsKit::SSubVariable& sub, const char* path, MmsKit::RtTag tag, std::size_t size,
                            std::size_t* capacity)
{
    std::size_t index = 0;
    if (sub.variable == nullptr || MmsKit::FindComponent(sub.variable->type, sub.element, path, index) != 0)
        return nullptr;
    const MmsKit::SRuntimeElement& e = sub.variable->type[index];
    if (e.tag != tag || e.dataOffset < 0 || static_cast<std::size_t>(e.dataSize) < size ||
        static_cast<std::size_t>(e.dataOffset) + static_cast<std::size_t>(e.dataSize) > sub.variable->dataSize)
        return nullptr;
    if (capacity != nullptr) *capacity = static_cast<std::size_t>(e.dataSize);
    return sub.variable->data + e.dataOffset;
}

void PutComponentBytes(const MmsKit::SSubVariable& sub, const char* path, MmsKit::RtTag tag, const void* value,
                       std::size_t size)
{
    if (std::uint8_t* at = ComponentData(sub, path, tag, size)) std::memcpy(at, value, size);
}

void PutComponentText(const MmsKit::SSubVariable& sub, const char* path, const char* text)
{
    std::size_t capacity = 0;
    std::uint8_t* at = ComponentData(sub, path, MmsKit::RtTag::VisibleString, 1, &capacity);
    if (at == nullptr) return;
    std::memset(at, 0, capacity);
    if (text != nullptr) std::memcpy(at, text, std::min(std::strlen(text), capacity - 1));
}

void PutDstAddress(const MmsKit::SSubVariable& sub, const std::array<std::uint8_t, 6>& mac, std::uint16_t vlan,
                   std::uint16_t appId)
{
    using MmsKit::RtTag;
    const std::uint8_t priority = static_cast<std::uint8_t>(vlan >> 13);
    const std::uint16_t vid = static_cast<std::uint16_t>(vlan & 0x0FFFu);
    PutComponentBytes(sub, "DstAddress$Addr", RtTag::OctetString, mac.data(), mac.size());
    PutComponentBytes(sub, "DstAddress$PRIORITY", RtTag::Unsigned, &priority, 1);
    PutComponentBytes(sub, "DstAddress$VID", RtTag::Unsigned, &vid, 2);
    PutComponentBytes(sub, "DstAddress$APPID", RtTag::Unsigned, &appId, 2);
}

}  // namespace MMS
