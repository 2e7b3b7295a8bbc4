#include "XclCrc32.h"

#include "Crc32.h"

namespace Orvanta::Korvelan::Scl {

std::uint32_t XclCrc32Update(std::uint32_t crc, const void* data, std::size_t length)
{
    return Crc32Update(data, length, crc);
}

}  // namespace Orvanta::Korvelan::Scl
