// The IEC8ParDB decoder over arbitrary bytes; a file it accepts is encoded
// again and must decode to the same image bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Iec8ParDbCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MMS::SIec8ParDbImage image;
    // The checksum would stop nearly every mutation at once: check it as the
    // file says and, when the input's own word is wrong, also try the input
    // with a correct one, so that the section checks are reached.
    std::vector<std::uint8_t> bytes(data, data + size);
    if (MMS::DecodeIec8ParDb(bytes, image).fault == MMS::EParDbFault::Checksum && bytes.size() >= 180) {
        const std::uint32_t crc = MMS::Iec8ParDbCrc32Final(
            MMS::Iec8ParDbCrc32Update(MMS::Iec8ParDbCrc32Init(), bytes.data() + 180, bytes.size() - 180));
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    if (MMS::DecodeIec8ParDb(bytes, image).fault != MMS::EParDbFault::None) return 0;
    std::vector<std::uint8_t> again;
    std::string error;
    if (MMS::EncodeIec8ParDb(image, again, error) != 0) return 0;
    MMS::SIec8ParDbImage second;
    std::vector<std::uint8_t> third;
    if (MMS::DecodeIec8ParDb(again, second).fault != MMS::EParDbFault::None ||
        MMS::EncodeIec8ParDb(second, third, error) != 0 || third != again) {
        std::abort();
    }
    return 0;
}
