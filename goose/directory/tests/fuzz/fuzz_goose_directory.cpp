// The GOOSE configuration taken from an object directory file of arbitrary
// bytes: the file is opened and loaded into a VMD store as the MMS server
// does, then every GoCb record is turned into a publisher or subscription.
// Publishers and subscriptions live for the process, so they pile up over
// the run; nothing of a later input may depend on an earlier one.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CMmsObjectDirectory.h"
#include "GooseDirectory.h"
#include "InProcessHost.h"
#include "Iec8ParDbCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string file = [] {
        const std::string dir = Host::BindInProcess().RunDirectory() + "/main/hd/cfg";
        std::filesystem::create_directories(dir);
        return dir + "/IEC8ParDB_F.bin";
    }();
    // A wrong checksum would stop nearly every mutation: give it the right one.
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 180) {
        const std::uint32_t crc = MMS::Iec8ParDbCrc32Final(
            MMS::Iec8ParDbCrc32Update(MMS::Iec8ParDbCrc32Init(), bytes.data() + 180, bytes.size() - 180));
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    MMS::SIec8ParDbImage probe;
    if (MMS::DecodeIec8ParDb(bytes, probe).fault != MMS::EParDbFault::None) return 0;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    MmsKit::SKitLimits limits;
    limits.ApplyDefaults();
    MmsKit::CTypeRegistry types(limits.maxDynamicTypes);
    MmsKit::CVmd vmd(limits);
    MMS::CMmsObjectDirectory directory;
    if (directory.OpenParDB({{0, "accessPointName", "", "F"}, {0, "CompKey", "", std::to_string(probe.compKey)}}) != 0 ||
        directory.LoadParDB(vmd, types) != 0)
        return 0;
    MMS::Goose::GooseLoadDirectory(directory.ParDb().GetImage(), vmd);
    return 0;
}
