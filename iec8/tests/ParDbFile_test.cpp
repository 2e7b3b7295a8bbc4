// CIEC8ParDB on files of the host's file system: a good file loads; a
// damaged one is refused with a clear report and stays where it is, as does
// the device configuration beside it.
#include <gtest/gtest.h>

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
    bool BothFilesThere() const
    {
        return std::filesystem::exists(m_run + kFile) && std::filesystem::exists(m_run + kCif);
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

TEST_F(ParDbFile, RefusedFilesAreReportedAndLeftInPlace)
{
    const std::vector<std::uint8_t> good = Bytes();
    struct SCase {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t compKey;
        int errorId;
        const char* text;
    };
    std::vector<std::uint8_t> flipped = good;
    flipped[300] ^= 0x01;
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<std::uint8_t> badMagic = good;
    badMagic[3] = 0;
    const SCase cases[] = {
        {"one byte flipped", flipped, 77, CIEC8ParDB::kErrChecksum, "does not match ParDB-Header checksum"},
        {"truncated", truncated, 77, CIEC8ParDB::kErrChecksum, "checksum"},
        {"wrong CompKey", good, 78, CIEC8ParDB::kErrCompKey, "CompKey mismatches - expected cif (0x4d) got (0x4e)"},
        {"bad magic", badMagic, 77, CIEC8ParDB::kErrMagic, "magic number(0x454338) does not match"},
    };
    for (const SCase& c : cases) {
        Store(c.bytes);
        CIEC8ParDB db;
        EXPECT_EQ(db.Open(kFile, c.compKey), -1) << c.what;
        EXPECT_FALSE(db.IsLoaded()) << c.what;
        const auto reports = m_sink.Take();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].first, c.errorId) << c.what;
        EXPECT_NE(reports[0].second.find(c.text), std::string::npos) << c.what << ": " << reports[0].second;
        EXPECT_TRUE(BothFilesThere()) << c.what;
        EXPECT_EQ(Bytes(), c.bytes) << c.what;
    }
}

TEST_F(ParDbFile, MissingFileIsReportedAndTheConfigurationStays)
{
    CIEC8ParDB db;
    EXPECT_EQ(db.Open("/main/hd/cfg/IEC8ParDB_P.bin", 77), -1);
    const auto reports = m_sink.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, CIEC8ParDB::kErrOpen);
    EXPECT_TRUE(std::filesystem::exists(m_run + kCif));
}

TEST_F(ParDbFile, EmptyFileNameIsAFailedWrite)
{
    EXPECT_EQ(CIEC8ParDB::WriteAll("", ParDbTest::RichImage()), -1);
    const auto reports = m_sink.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].second.find("no file name"), std::string::npos);
}
