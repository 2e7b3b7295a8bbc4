// COMTRADE names, directory listings and the one file transfer against a
// converted record in a temporary directory.
#include "CComtradeTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace MMS;

TEST(ComtradeFileName, OnlyRecordNamesOfLettersAndDigitsWithCfgOrDatPass)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"/COMTRADE/FLT00012.cfg", true},
        {"/COMTRADE/FLT00012.dat", true},
        {"/COMTRADE/FLT0012.cfg", false},            // 21 characters
        {"/COMTRADE/../../x.cfg", false},            // 22 characters, "." at 18 before
        {"x/COMTRADE/FLT0/..cfg", false},
        {"/COMTRADE//etc/pa.cfg", false},
        {"/COMTRADE/FLT0001..cfg", false},
        {"/COMTRADE/FLT00012.exe", false},
        {"/COMTRADE/FLT00012.CFG", false},
        {"/ETC/PASSWD/FLT00012.c", false},
        {"/comtrade/FLT00012.cfg", false},
        {"/COMTRADE/FLT00012.cfgx", false},
    };
    for (const Case& c : cases) {
        SComtradeName n;
        EXPECT_EQ(ParseComtradeFileName(c.name, n), c.ok) << c.name;
    }
    SComtradeName n;
    ASSERT_TRUE(ParseComtradeFileName("/COMTRADE/FLT00012.dat", n));
    EXPECT_EQ(n.record, "FLT00012");
    EXPECT_EQ(n.fileName, "FLT00012.dat");
    EXPECT_EQ(ComtradeRecordNumber(n.record), 12);
    EXPECT_EQ(ComtradeRecordNumber("FLTX"), -1);
    EXPECT_EQ(ComtradeRecordNumber("FLT99999999999999999999"), -1);
}

TEST(ComtradeFileName, TheConvertedFilesLieBelowTheModulesMountOfTheMainBoardsRamDisk)
{
    struct Case {
        const char* firstName;
        const char* directory;   // null: refused
    } cases[] = {
        {"/mainboard/comtrade/rec00001.cfg", "/mbram0/comtrade"},
        {"/ata0/ram0/FLT00003.cfg", "/mbram0"},
        {"/mainboard", nullptr},
        {"/mainboard/", nullptr},
        {"/mainboardx/rec.cfg", nullptr},      // beside "/mbram0", not below it
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstName);
        std::string directory;
        EXPECT_EQ(ComtradeDirectoryOf(c.firstName, directory), c.directory != nullptr);
        if (c.directory) {
            EXPECT_EQ(directory, c.directory);
        }
    }
}

TEST(ComtradeDirectory, ListsEachRecordTwiceAndContinuesAfterAName)
{
    std::vector<SFaultRecord> recs{{"FLT00001", 1000}, {"FLT00002", 0}, {"FLT00003", 3000}};
    for (const char* pattern : {"", "/", "COMTRADE", "COMTRADE/", "/COMTRADE/", "*"}) {
        SDirectoryResult r = ListComtradeDirectory(recs, pattern, "");
        ASSERT_EQ(r.entries.size(), 6u) << pattern;
        EXPECT_EQ(r.entries[0].fileName, "/COMTRADE/FLT00001.cfg");
        EXPECT_EQ(r.entries[5].fileName, "/COMTRADE/FLT00003.dat");
        EXPECT_TRUE(r.entries[0].attributes.hasModified);
        EXPECT_FALSE(r.entries[2].attributes.hasModified);
        EXPECT_EQ(r.entries[4].attributes.modified, 3000u);
        EXPECT_EQ(r.entries[4].attributes.size, 0u);
    }
    SDirectoryResult one = ListComtradeDirectory(recs, "/COMTRADE/FLT00002.dat", "");
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_EQ(one.entries[0].fileName, "/COMTRADE/FLT00002.dat");
    SDirectoryResult none = ListComtradeDirectory(recs, "/COMTRADE/FLT00009.dat", "");
    EXPECT_EQ(none.errorClass, 11);
    EXPECT_EQ(none.errorCode, 7);
    // Paging: after a cfg its dat, then the later records; every name once.
    SDirectoryResult rest = ListComtradeDirectory(recs, "/COMTRADE/", "/COMTRADE/FLT00002.cfg");
    ASSERT_EQ(rest.entries.size(), 3u);
    EXPECT_EQ(rest.entries[0].fileName, "/COMTRADE/FLT00002.dat");
    EXPECT_EQ(rest.entries[2].fileName, "/COMTRADE/FLT00003.dat");
    EXPECT_EQ(ListComtradeDirectory(recs, "/COMTRADE/", "/COMTRADE/FLT00003.dat").entries.size(), 0u);
    EXPECT_EQ(ListComtradeDirectory(recs, "/COMTRADE/", "FLT").errorCode, 7);
    EXPECT_EQ(ListComtradeDirectory(recs, "LD0", "").entries.size(), 0u);
}

namespace {

class CFakeBoard : public IComtradeBoard {
public:
    bool GetRecords(std::uint32_t, std::vector<SFaultRecord>& r) override
    {
        r = {{"FLT00007", 77}};
        return true;
    }
    int Convert(std::uint32_t, long number, std::string& directory) override
    {
        converted = number;
        directory = dir;
        return fail ? -1 : 0;
    }
    int EndConversion(std::uint32_t, long number) override
    {
        ended = number;
        return 0;
    }
    std::string dir;
    long converted = -1, ended = -1;
    bool fail = false;
};

class CStdFiles : public IComtradeFileAccess {
public:
    void* Open(const std::string& path) override
    {
        opened = path;
        return std::fopen(path.c_str(), "rb");
    }
    int Seek(void* f, std::uint32_t pos) override { return std::fseek(static_cast<FILE*>(f), pos, SEEK_SET); }
    int Stat(void* f, std::uint32_t& size, std::uint32_t& modified) override
    {
        long at = std::ftell(static_cast<FILE*>(f));
        std::fseek(static_cast<FILE*>(f), 0, SEEK_END);
        size = static_cast<std::uint32_t>(std::ftell(static_cast<FILE*>(f)));
        std::fseek(static_cast<FILE*>(f), at, SEEK_SET);
        modified = 1234;
        return 0;
    }
    long Read(void* f, std::uint8_t* b, std::size_t n) override
    {
        std::size_t got = std::fread(b, 1, n, static_cast<FILE*>(f));
        return got == 0 && std::ferror(static_cast<FILE*>(f)) ? -1 : static_cast<long>(got);
    }
    int Close(void* f) override
    {
        ++closed;
        return std::fclose(static_cast<FILE*>(f));
    }
    std::string opened;
    int closed = 0;
};

struct TransferFixture : ::testing::Test {
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("comtrade_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "FLT00007.dat", std::ios::binary) << std::string(200, 'x');
        board.dir = dir.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    CFakeBoard board;
    CStdFiles files;
    CComtradeTransfer transfer{board, files};
};

} // namespace

TEST_F(TransferFixture, OneHolderReadsToTheEndAndCloseReleases)
{
    SFileAnswer open = transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0);
    ASSERT_EQ(open.errorClass, 0);
    EXPECT_EQ(board.converted, 7);
    EXPECT_EQ(files.opened, (dir / "FLT00007.dat").string());
    EXPECT_EQ(open.open.attributes.size, 200u);
    // The holder again, and another association: file busy.
    EXPECT_EQ(transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0).errorCode, 2);
    EXPECT_EQ(transfer.Open(2, 6, "/COMTRADE/FLT00007.dat", 0).errorCode, 2);
    EXPECT_EQ(transfer.Read(2, open.open.frsmId, 100).errorCode, 2);
    // 200 bytes in reads of 100: a third read returns 0 bytes, no more follows.
    for (int i = 0; i < 2; ++i) {
        SFileAnswer r = transfer.Read(1, open.open.frsmId, 100);
        EXPECT_EQ(r.data.size(), 100u);
        EXPECT_TRUE(r.moreFollows);
    }
    SFileAnswer last = transfer.Read(1, open.open.frsmId, 100);
    EXPECT_EQ(last.errorClass, 0);
    EXPECT_TRUE(last.data.empty());
    EXPECT_FALSE(last.moreFollows);
    EXPECT_EQ(transfer.Close(1, open.open.frsmId).errorClass, 0);
    EXPECT_EQ(board.ended, 7);
    EXPECT_EQ(files.closed, 1);
    EXPECT_EQ(transfer.Holder(), 0u);
    EXPECT_EQ(transfer.Read(1, open.open.frsmId, 100).errorCode, 2);
}

TEST_F(TransferFixture, BadNamesFailedConversionsAndWrongHandlesFreeTheTransfer)
{
    EXPECT_EQ(transfer.Open(1, 5, "/COMTRADE/../../etc.cfg", 0).errorCode, 7);
    EXPECT_EQ(files.opened, "");
    board.fail = true;
    EXPECT_EQ(transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0).errorCode, 0);
    EXPECT_EQ(transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0).errorClass, 11);
    EXPECT_EQ(transfer.Holder(), 0u);
    board.fail = false;
    EXPECT_EQ(transfer.Open(1, 5, "/COMTRADE/FLT00007.cfg", 0).errorCode, 6);   // not converted
    EXPECT_EQ(transfer.Holder(), 0u);
    SFileAnswer open = transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0);
    ASSERT_EQ(open.errorClass, 0);
    EXPECT_EQ(transfer.Read(1, open.open.frsmId + 1, 10).errorCode, 6);
    EXPECT_EQ(transfer.Holder(), 0u);
    open = transfer.Open(1, 5, "/COMTRADE/FLT00007.dat", 0);
    transfer.Release();   // timer or disconnect
    EXPECT_EQ(transfer.Read(1, open.open.frsmId, 10).errorCode, 2);
    EXPECT_EQ(files.closed, 2);
}
