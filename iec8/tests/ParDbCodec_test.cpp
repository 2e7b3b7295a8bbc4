// The IEC8ParDB codec: the header layout against bytes written by hand, a
// round trip of every section, and the refusal of damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "Iec8ParDbCodec.h"
#include "ParDbTestImage.h"

using namespace MMS;

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
void SetLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void FixChecksum(std::vector<std::uint8_t>& b)
{
    SetLe32(b, 8, Iec8ParDbCrc32Final(Iec8ParDbCrc32Update(Iec8ParDbCrc32Init(), b.data() + 180, b.size() - 180)));
}

std::vector<std::uint8_t> Encode(const SIec8ParDbImage& image)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_EQ(EncodeIec8ParDb(image, bytes, error), 0) << error;
    return bytes;
}

}  // namespace

TEST(ParDbCodec, OneDomainFileMatchesTheLayoutByteForByte)
{
    SIec8ParDbImage image;
    image.maxDynamicAssociation = 5;
    image.edition = 2;
    image.compKey = 0x11223344;
    image.lds.push_back({std::string("E1LD0"), 3, 64, 16, 1});
    const std::vector<std::uint8_t> file = Encode(image);

    // 180-byte header, the LD record (17 bytes), then the strings
    // "V01.00.018\0" (11) and "E1LD0\0" (6).
    std::vector<std::uint8_t> expected(180, 0);
    const std::uint8_t ld[17] = {11, 0, 0, 0, 3, 0, 0, 0, 64, 0, 0, 0, 16, 0, 0, 0, 1};
    expected.insert(expected.end(), ld, ld + 17);
    const char strings[] = "V01.00.018\0E1LD0";
    expected.insert(expected.end(), strings, strings + 17);
    const std::uint8_t magic[4] = {0x38, 0x43, 0x45, 0x49};
    std::memcpy(expected.data(), magic, 4);
    SetLe32(expected, 4, 0);  // version text at 0 of the String section
    SetLe32(expected, 12, 5);
    SetLe32(expected, 16, 0);
    // Every empty section sits where the writer was when it came: offset
    // first, except DttMappingEntry, DttElementInfo and ExtRef (size first).
    const std::uint32_t afterLd = 197;
    for (std::size_t field : {20u, 28u, 36u, 44u, 84u, 92u, 100u, 108u, 116u, 124u, 132u, 140u, 148u, 172u}) {
        SetLe32(expected, field, afterLd);
    }
    for (std::size_t field : {52u, 60u, 68u}) SetLe32(expected, field + 4, afterLd);
    SetLe32(expected, 76, 180);
    SetLe32(expected, 80, 17);
    SetLe32(expected, 156, afterLd);
    SetLe32(expected, 160, 17);
    SetLe32(expected, 164, 2);
    SetLe32(expected, 168, 0x11223344);
    FixChecksum(expected);
    EXPECT_EQ(file, expected);
}

TEST(ParDbCodec, SampledValueBlocksFollowTheLastSectionByteForByte)
{
    SIec8ParDbImage image;
    image.edition = 2;
    image.lds.push_back({std::string("IED1LD0"), 3, 64, 16, 1});
    const SParDbSvCb sv = ParDbTest::SvCbRecord();
    image.svCbs.push_back(sv);
    const std::vector<std::uint8_t> file = Encode(image);

    // The String section ("V01.00.018", "IED1LD0", then the block's texts)
    // is the last the header names; the block follows it.
    const char strings[] = "V01.00.018\0IED1LD0\0LLN0$MS$sv1\0SV1";
    const std::uint32_t stringsAt = Le32(file, 156);
    ASSERT_EQ(Le32(file, 160), sizeof strings);
    EXPECT_EQ(std::memcmp(file.data() + stringsAt, strings, sizeof strings), 0);
    const std::uint8_t block[] = {
        'S', 'v', 'C', 'b', 36, 0, 0, 0,           // tag, size of the records
        11, 0, 0, 0, 19, 0, 0, 0, 31, 0, 0, 0,     // domain, name, MsvID
        0xFF, 0xFF, 0xFF, 0xFF,                    // no DatSet
        0x04, 0x03, 0x02, 0x01,                    // ConfRev
        0xC0, 0x12, 0x02, 0x00,                    // SmpRate 4800, noASDU 2
        0xA8, 0x01,                                // OptFlds, SmpMod
        0x01, 0x40, 0x07, 0xA0,                    // APPID, VLAN
        0x01, 0x0C, 0xCD, 0x04, 0x00, 0x01,        // MAC address
    };
    ASSERT_EQ(file.size(), stringsAt + sizeof strings + sizeof block);
    EXPECT_EQ(std::vector<std::uint8_t>(file.end() - sizeof block, file.end()),
              std::vector<std::uint8_t>(block, block + sizeof block));

    SIec8ParDbImage read;
    ASSERT_EQ(DecodeIec8ParDb(file, read).fault, EParDbFault::None);
    ASSERT_EQ(read.svCbs.size(), 1u);
    EXPECT_EQ(read.svCbs[0].name, "LLN0$MS$sv1");
    EXPECT_FALSE(read.svCbs[0].datSet.has_value());
    EXPECT_EQ(read.svCbs[0].vlan, sv.vlan);
    EXPECT_EQ(read.svCbs[0].mac, sv.mac);
    // Without blocks the file ends with its last section.
    image.svCbs.clear();
    EXPECT_EQ(Encode(image).size(), stringsAt + 19);
}

TEST(ParDbCodec, EverySectionSurvivesARoundTrip)
{
    const SIec8ParDbImage image = ParDbTest::RichImage();
    const std::vector<std::uint8_t> file = Encode(image);
    SIec8ParDbImage read;
    const SParDbDecodeResult r = DecodeIec8ParDb(file, read);
    ASSERT_EQ(r.fault, EParDbFault::None) << r.detail;
    EXPECT_EQ(Encode(read), file);

    ASSERT_EQ(read.lnTypes.size(), 1u);
    ASSERT_EQ(read.lnTypes[0].elements.size(), 5u);
    EXPECT_EQ(read.lnTypes[0].elements[2].name, "stVal");
    ASSERT_EQ(read.lnTypes[0].elements[2].rtRef, 0);
    EXPECT_EQ(read.rtRefs[0].trgOps, 0x02);
    EXPECT_EQ(read.paths[read.rtRefs[0].basePath], (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_EQ(read.lnInsts.size(), 2u);
    EXPECT_FALSE(read.lnInsts[1].domain.has_value());  // VMD scope: the domain word names nothing
    ASSERT_EQ(read.mappingEntries.size(), 2u);
    // The entry with three report entries takes exactly three; the next starts after them.
    EXPECT_EQ(read.mappingEntries[0].reportEntries.size(), 3u);
    EXPECT_EQ(read.mappingEntries[1].reportEntries.size(), 1u);
    EXPECT_EQ(read.mappingEntries[1].reportEntries[0].memberIndex, 7u);
    EXPECT_EQ(read.dttMappingEntries[0].elements.size(), 2u);
    EXPECT_EQ(read.goCbs[0].mac[5], 0x01);
    ASSERT_EQ(read.svCbs.size(), 1u);
    EXPECT_EQ(read.svCbs[0].optFlds, 0xA8);
    EXPECT_EQ(read.svCbs[0].datSet, "IED1LD0/LLN0$DS1");
    EXPECT_FLOAT_EQ(read.rcbs[0].memoryShare, 12.5f);
    EXPECT_EQ(read.maxNumberOfReports, 1u);
}

TEST(ParDbCodec, DamagedFilesAreRefusedWithTheirFault)
{
    const std::vector<std::uint8_t> good = Encode(ParDbTest::RichImage());
    struct SCase {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&);
        EParDbFault fault;
    };
    const SCase cases[] = {
        {"one body byte flipped", [](auto& b) { b[b.size() / 2] ^= 0x10; }, EParDbFault::Checksum},
        {"cut inside the body", [](auto& b) { b.erase(b.end() - 5, b.end()); }, EParDbFault::Checksum},
        {"cut inside the header", [](auto& b) { b.erase(b.begin() + 100, b.end()); }, EParDbFault::Truncated},
        {"magic", [](auto& b) { b[0] = 'X'; }, EParDbFault::Magic},
        // The version reference is only followed once the checksum is right.
        {"body damaged and version reference wild",
         [](auto& b) {
             b[200] ^= 1;
             SetLe32(b, 4, 0x7FFFFFF0);
         },
         EParDbFault::Checksum},
        {"version reference beyond the strings", [](auto& b) { SetLe32(b, 4, 0x7FFFFFF0); }, EParDbFault::Version},
        {"version text other",
         [](auto& b) {
             const std::uint32_t strings = Le32(b, 156);
             b[strings + 9] = '9';
             FixChecksum(b);
         },
         EParDbFault::Version},
        {"section beyond the end",
         [](auto& b) {
             SetLe32(b, 80, 0xFFFFFF00);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"section inside the header",
         [](auto& b) {
             SetLe32(b, 76, 8);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"LD section no whole number of records",
         [](auto& b) {
             SetLe32(b, 80, Le32(b, 80) - 1);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"string reference outside the String section",
         [](auto& b) {
             SetLe32(b, Le32(b, 76), Le32(b, 160) + 3);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"last text without NUL",
         [](auto& b) {
             b[Le32(b, 156) + Le32(b, 160) - 1] = 'x';
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"LNType element count beyond its section",
         [](auto& b) {
             SetLe32(b, Le32(b, 92) + 4, 0x10000000);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"LNType with a static type id",
         [](auto& b) {
             SetLe32(b, Le32(b, 92), 61);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"path reference to no record",
         [](auto& b) {
             SetLe32(b, Le32(b, 100), 1);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"edition 3",
         [](auto& b) {
             SetLe32(b, 164, 3);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"bytes after the sections that are no SvCb block are passed over",
         [](auto& b) {
             b.insert(b.end(), {'S', 'v', 'C'});
             FixChecksum(b);
         },
         EParDbFault::None},
        {"SvCb block longer than the file",
         [](auto& b) {
             SetLe32(b, Le32(b, 156) + Le32(b, 160) + 4, 72);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"SvCb text reference outside the String section",
         [](auto& b) {
             SetLe32(b, b.size() - 36, Le32(b, 160));
             FixChecksum(b);
         },
         EParDbFault::Malformed},
        {"mapping entry claims more report entries than there are",
         [](auto& b) {
             SetLe32(b, Le32(b, 36), 40);
             FixChecksum(b);
         },
         EParDbFault::Malformed},
    };
    for (const SCase& c : cases) {
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        SIec8ParDbImage image;
        const SParDbDecodeResult r = DecodeIec8ParDb(bad, image);
        EXPECT_EQ(r.fault, c.fault) << c.what << ": " << r.detail;
        if (r.fault != EParDbFault::None) {
            EXPECT_FALSE(r.detail.empty()) << c.what;
        }
    }
}

TEST(ParDbCodec, WriterRefusesTextsItsReaderWouldRefuse)
{
    SIec8ParDbImage image = ParDbTest::RichImage();
    image.rcbs[0].rptId = std::string(130, 'r');
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_EQ(EncodeIec8ParDb(image, bytes, error), -1);
    EXPECT_NE(error.find("RptID"), std::string::npos) << error;

    image = ParDbTest::RichImage();
    image.edition = 1;
    image.goCbs[0].goId = std::string(66, 'g');  // 65 characters in edition 1
    EXPECT_EQ(EncodeIec8ParDb(image, bytes, error), -1);
}
