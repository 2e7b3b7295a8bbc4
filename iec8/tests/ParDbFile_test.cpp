// CIEC8ParDB on files of the host's file system: a good file loads; a
// refused one is reported, and the module's reader removes the device
// configuration beside it and, unless the file is only of another version,
// the file too; a reader that keeps them removes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "CIEC8ParDB.h"
#include "CallError.h"
#include "InProcessHost.h"
#include "ParDbTestImage.h"

using namespace MMS;

namespace {

class CCollectingSink : public General::IErrorSink {
public:
    void ReportError(int errorId, int, int, int, const char*, const char*, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_reports.push_back({errorId, message});
    }
    std::vector<std::pair<int, std::string>> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_reports, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<int, std::string>> m_reports;
};

class ParDbFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_run = Host::BindInProcess().RunDirectory();
        std::filesystem::create_directories(m_run + "/main/hd/cfg");
        std::ofstream(m_run + kCif) << "<CIF/>";
        General::SetErrorSink(&m_sink);
        ASSERT_EQ(CIEC8ParDB::WriteAll(kFile, ParDbTest::RichImage()), 0);
        m_sink.Take();
    }
    void TearDown() override { General::SetErrorSink(nullptr); }

    std::vector<std::uint8_t> Bytes() const
    {
        std::ifstream in(m_run + kFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Store(const std::vector<std::uint8_t>& b) const
    {
        std::ofstream(m_run + kFile, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    static constexpr const char* kFile = "/main/hd/cfg/IEC8ParDB_J.bin";
    static constexpr const char* kCif = "/main/hd/cfg/device.cif";
    std::string m_run;
    CCollectingSink m_sink;
};

}  // namespace

TEST_F(ParDbFile, GoodFileLoadsWithItsHeader)
{
    CIEC8ParDB db;
    ASSERT_EQ(db.Open(kFile, 77), 0);
    EXPECT_TRUE(db.IsLoaded());
    EXPECT_EQ(db.GetMaxDynamicAssociation(), 4u);
    EXPECT_EQ(db.GetEdition(), 2u);
    EXPECT_EQ(db.GetImage().lnTypes.size(), 1u);
    EXPECT_TRUE(m_sink.Take().empty());
    // Writing what was loaded gives the same bytes.
    const std::vector<std::uint8_t> before = Bytes();
    ASSERT_EQ(db.WriteAll(kFile), 0);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ParDbFile, RefusedFilesAreReportedAndTheModulesReaderRemovesWhatCannotBeServed)
{
    const std::vector<std::uint8_t> good = Bytes();
    std::vector<std::uint8_t> flipped = good;
    flipped[300] ^= 0x01;
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<std::uint8_t> noHeader(good.begin(), good.begin() + 100);
    std::vector<std::uint8_t> badMagic = good;
    badMagic[3] = 0;
    // The header is outside the checksum: an LD section size past the file's end.
    std::vector<std::uint8_t> outside = good;
    outside[83] = 0x7F;
    // Another version with a checksum that matches it.
    std::vector<std::uint8_t> otherVersion = good;
    const std::string version = ParDbFormat::kVersion;
    const auto at = std::search(otherVersion.begin() + ParDbFormat::kHeaderSize, otherVersion.end(), version.begin(),
                                version.end());
    ASSERT_NE(at, otherVersion.end());
    at[version.size() - 1] = '7';
    const std::uint32_t crc = Iec8ParDbCrc32Final(Iec8ParDbCrc32Update(
        Iec8ParDbCrc32Init(), otherVersion.data() + ParDbFormat::kHeaderSize, otherVersion.size() - ParDbFormat::kHeaderSize));
    for (int i = 0; i < 4; ++i) otherVersion[ParDbFormat::kOffChecksum + i] = static_cast<std::uint8_t>(crc >> (8 * i));

    struct SCase {
        const char* what;
        const std::vector<std::uint8_t>* bytes;  // null: no file
        std::uint32_t compKey;
        int errorId;
        const char* text;
        bool fileRemoved;  // by the module's reader; the device configuration always is
    };
    const SCase cases[] = {
        {"no file", nullptr, 77, CIEC8ParDB::kErrOpen, "Unable to open file /main/hd/cfg/IEC8ParDB_J.bin", true},
        {"one byte flipped", &flipped, 77, CIEC8ParDB::kErrChecksum, "does not match ParDB-Header checksum", true},
        {"truncated", &truncated, 77, CIEC8ParDB::kErrChecksum, "checksum", true},
        {"shorter than the header", &noHeader, 77, CIEC8ParDB::kErrMalformed, "shorter than the 180-byte header", true},
        {"section outside the file", &outside, 77, CIEC8ParDB::kErrMalformed, "lies outside", true},
        {"bad magic", &badMagic, 77, CIEC8ParDB::kErrMagic, "magic number(0x454338) does not match", true},
        {"wrong CompKey", &good, 78, CIEC8ParDB::kErrCompKey, "CompKey mismatches - expected cif (0x4d) got (0x4e)", true},
        {"another version", &otherVersion, 77, CIEC8ParDB::kErrVersion,
         "version(V01.00.017) does not match ParDB-Stack version(V01.00.018)", false},
    };
    for (const SCase& c : cases) {
        for (const CIEC8ParDB::ERefused refused : {CIEC8ParDB::ERefused::Remove, CIEC8ParDB::ERefused::Keep}) {
            const bool removing = refused == CIEC8ParDB::ERefused::Remove;
            const std::string what = std::string(c.what) + (removing ? " (module)" : " (keeping reader)");
            std::ofstream(m_run + kCif) << "<CIF/>";
            if (c.bytes != nullptr) Store(*c.bytes);
            else std::filesystem::remove(m_run + kFile);

            CIEC8ParDB db(refused);
            EXPECT_EQ(db.Open(kFile, c.compKey), -1) << what;
            EXPECT_FALSE(db.IsLoaded()) << what;
            const auto reports = m_sink.Take();
            ASSERT_EQ(reports.size(), 1u) << what;
            EXPECT_EQ(reports[0].first, c.errorId) << what;
            EXPECT_NE(reports[0].second.find(c.text), std::string::npos) << what << ": " << reports[0].second;

            EXPECT_EQ(std::filesystem::exists(m_run + kCif), !removing) << what;
            if (c.bytes == nullptr) continue;
            const bool fileGone = removing && c.fileRemoved;
            EXPECT_EQ(std::filesystem::exists(m_run + kFile), !fileGone) << what;
            if (!fileGone) {
                EXPECT_EQ(Bytes(), *c.bytes) << what;
            }
        }
    }
}

TEST_F(ParDbFile, EmptyFileNameIsAFailedWrite)
{
    EXPECT_EQ(CIEC8ParDB::WriteAll("", ParDbTest::RichImage()), -1);
    const auto reports = m_sink.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].second.find("no file name"), std::string::npos);
}
