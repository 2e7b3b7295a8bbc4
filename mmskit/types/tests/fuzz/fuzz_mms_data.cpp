// Decodes MMS Data into the memory of a static type chosen by the first
// input byte; on success encodes the memory again, decodes that into fresh
// memory and compares the two.
#include "CTypeRegistry.h"
#include "MmsDataCodec.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace MmsKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const CTypeRegistry registry(1);
    if (size < 2) {
        return 0;
    }
    const std::uint32_t id = ((std::uint32_t{data[0]} << 8) | data[1]) % CTypeRegistry::kStaticTypeCount;
    RtSpan type;
    if (registry.GetType(id, type) != 0) {
        return 0;
    }
    const std::size_t dataSize = registry.Row(id)->dataSize;
    std::vector<std::uint8_t> memory(dataSize, 0);
    CBerReader reader(ByteSpan(data + 2, size - 2));
    if (DecodeData(type, 0, reader, memory.data(), memory.size()) != BerStatus::Ok) {
        return 0;
    }
    const std::size_t length = EncodedDataLength(type, 0, memory.data(), memory.size());
    std::vector<std::uint8_t> encoded(length);
    CBerWriter writer(encoded);
    if (length == 0 || EncodeData(type, 0, memory.data(), memory.size(), writer) != BerStatus::Ok ||
        writer.Size() != length) {
        std::abort();
    }
    std::vector<std::uint8_t> again(dataSize, 0);
    CBerReader second(writer.Written());
    if (DecodeData(type, 0, second, again.data(), again.size()) != BerStatus::Ok || !second.AtEnd()) {
        std::abort();
    }
    // Floats may carry NaN payloads that compare unequal bytewise only
    // when re-rounded; single floats are stored as decoded, so bytes match.
    if (again != memory) {
        std::abort();
    }
    return 0;
}
