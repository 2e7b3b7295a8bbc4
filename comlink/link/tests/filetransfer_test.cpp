// COMTRADE file transfer over the ComLink: the main board prepares a fault
// record's files, reports their names to the callback, and the module reads
// them through its file system.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "LinkTestSupport.h"
#include "Sha1.h"

using namespace KOR_COM::SCSM;
using namespace LinkTest;
using MainBoard::CAcsiServer;
using Bytes = std::vector<uint8_t>;

namespace {

class CCreationLog : public FirmwareBase::C_CallBackFunction {
public:
    void CallBack(int32_t sessionId, uint32_t result, const char* first, const char* second,
                  uint32_t sequence) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Session = sessionId;
        m_Result = result;
        m_First = first;
        m_Second = second;
        m_Sequence = sequence;
        m_Event.Send();
    }
    std::mutex m_Lock;
    int32_t m_Session = 0;
    uint32_t m_Result = 0, m_Sequence = 0;
    std::string m_First, m_Second;
    ComMessages::CComEvent m_Event;
};

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Sha1Of(const Bytes& bytes)
{
    using namespace Orvanta::Korvelan::Scl;
    tSha1Context c;
    Sha1Init(&c);
    Sha1Update(&c, bytes.data(), bytes.size());
    uint8_t digest[20];
    Sha1Final(&c, digest);
    return std::string(reinterpret_cast<char*>(digest), 20);
}

class ComLinkFiles : public ::testing::Test, public CLinkFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Kernel.ResolvePath("/main/comtrade/x", m_Publish, true));
        m_Publish = std::filesystem::path(m_Publish).parent_path().string();
        std::filesystem::create_directories(m_Publish);
        m_Source = m_Publish + "/../records";
        std::filesystem::create_directories(m_Source);
        std::mt19937 random(7);
        for (const char* ext : {".cfg", ".dat"}) {
            Bytes content(ext[1] == 'c' ? 900 : 70000);
            for (auto& b : content)
                b = static_cast<uint8_t>(random());
            std::ofstream(m_Source + "/rec7" + ext, std::ios::binary)
                .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        }
        m_Server.SetFileDirectories(m_Source, m_Publish, "/main/comtrade");
    }
    std::string m_Publish, m_Source;
};

}  // namespace

TEST_F(ComLinkFiles, RecordFilesArriveWithTheirContent)
{
    ASSERT_TRUE(StartBoth());
    CCreationLog log;
    EXPECT_EQ(m_Client.GetFileStart(41, nullptr, 7, 0, &log, 3), 2u);
    ASSERT_TRUE(log.m_Event.Wait(3000));
    {
        std::lock_guard<std::mutex> lock(log.m_Lock);
        EXPECT_EQ(log.m_Result, 1u);
        EXPECT_EQ(log.m_Session, 41);
        EXPECT_EQ(log.m_Sequence, 3u);
        EXPECT_EQ(log.m_First, "/main/comtrade/rec00007.cfg");
        EXPECT_EQ(log.m_Second, "/main/comtrade/rec00007.dat");
        for (const std::string& name : {log.m_First, log.m_Second}) {
            std::string real;
            ASSERT_TRUE(m_Kernel.ResolvePath(name.c_str(), real, false));
            const std::string source = m_Source + "/rec7" + std::filesystem::path(name).extension().string();
            EXPECT_EQ(Sha1Of(ReadAll(real)), Sha1Of(ReadAll(source))) << name;
            EXPECT_FALSE(ReadAll(real).empty());
        }
    }
    Bytes request;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeGetFileStart, request, 1000));
    EXPECT_EQ(request.size(), 120u);
    EXPECT_EQ(request[118], 7);

    EXPECT_EQ(m_Client.GetFileEnd(41, nullptr, 7), 1);
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeGetFileEnd, request, 1000));
    EXPECT_EQ(request.size(), 299u);
    EXPECT_FALSE(std::filesystem::exists(m_Publish + "/rec00007.cfg"));
    m_Client.UnregisterFileCallback(&log);
}

TEST_F(ComLinkFiles, MissingRecordReportsFailure)
{
    ASSERT_TRUE(StartBoth());
    CCreationLog log;
    EXPECT_EQ(m_Client.GetFileStart(1, nullptr, 9, 0, &log, 1), 2u);
    ASSERT_TRUE(log.m_Event.Wait(3000));
    EXPECT_EQ(log.m_Result, 3u);
    m_Client.UnregisterFileCallback(&log);
}

TEST_F(ComLinkFiles, WaitsAreBoundedAndForgedTokensAreIgnored)
{
    auto s = Settings();
    s.fileCallTimeoutMs = 300;
    ASSERT_TRUE(StartBoth(s));
    m_Server.SetFileReplies(false);
    CCreationLog log;
    const uint64_t start = ComMessages::MonotonicMs();
    EXPECT_EQ(m_Client.GetFileStart(1, nullptr, 7, 0, &log, 1), 12u);
    EXPECT_EQ(m_Client.GetFileEnd(1, nullptr, 7), 0);
    EXPECT_LT(ComMessages::MonotonicMs() - start, 3000u);

    // Replies and creation results naming tokens the module never gave
    // (or gave for a call that ended) are dropped.
    Bytes request;
    ASSERT_TRUE(m_Server.WaitTelegram(kTypeGetFileStart, request, 1000));
    SGetFileStart sent;
    ASSERT_TRUE(ParseGetFileStart(request.data(), 120, sent));
    Bytes forged;
    BuildFileStartReply(4, 1, sent.contextToken, forged);
    ASSERT_TRUE(m_Server.SendRaw(forged));
    BuildFileStartReply(4, 1, 0xDEADBEEF, forged);
    ASSERT_TRUE(m_Server.SendRaw(forged));
    SFileCreated created;
    created.serviceCode = 4;
    created.callbackToken = sent.callbackToken ^ 0x100;  // right slot, other use
    created.result = 1;
    BuildFileCreated(created, forged);
    ASSERT_TRUE(m_Server.SendRaw(forged));
    EXPECT_FALSE(log.m_Event.Wait(300));
    // The real callback token still works, and the link is unharmed.
    created.callbackToken = sent.callbackToken;
    BuildFileCreated(created, forged);
    ASSERT_TRUE(m_Server.SendRaw(forged));
    EXPECT_TRUE(log.m_Event.Wait(2000));
    EXPECT_EQ(m_Client.GetConnectCount(), 1u);
    m_Client.UnregisterFileCallback(&log);
}

TEST_F(ComLinkFiles, OverlongEndNameIsRefusedAndNoLinkMeansNothingIsSent)
{
    EXPECT_EQ(m_Client.GetFileStart(1, nullptr, 7, 0, nullptr, 1), 12u);
    EXPECT_EQ(m_Client.GetFileEnd(1, nullptr, 7), 0);
    ASSERT_TRUE(StartBoth());
    EXPECT_EQ(m_Client.GetFileEnd(1, std::string(257, 'x').c_str(), 7), 0);
    Bytes t;
    EXPECT_FALSE(m_Server.WaitTelegram(kTypeGetFileEnd, t, 200));
    EXPECT_EQ(m_Client.GetFileEnd(1, std::string(256, 'x').c_str(), 7), 1);
}
