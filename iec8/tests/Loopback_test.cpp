// The internal reports' start chain against the main board's ACSI server
// over loopback: each SETURCBVALUES goes through the dispatcher and the
// ComLink client; the server answers and sends the GI reports, which the
// ComLink client's report receiver hands through the report registry to
// the mapping; the main task's pass writes them into the MMS variables.
#include <gtest/gtest.h>

#include <cstring>

#include "CAcsiReportEnabler.h"
#include "CMmsMapping.h"
#include "CNumIdPath.h"
#include "MmsFirstGi.h"
#include "MmsOwnObjects.h"
#include "SampleModel.h"
#include "ServiceTestSupport.h"

using namespace MMS;
using namespace ServiceTest;
using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {

const char* const kReports[] = {"Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"};
constexpr std::uint16_t kSetUrcbValues = 27;

class ChainOverLink : public ::testing::Test, public CServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SampleModel::Prepare());
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        ASSERT_EQ(m_sample.Load(), 0);
        ASSERT_GT(m_mapping.Build(m_sample.m_dir.ParDb().GetImage(), m_sample.m_vmd), 40);
        m_server.SetHandler(kSetUrcbValues, [this](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out,
                                                   std::uint8_t&) {
            ++m_enables;
            out = PlainAnswer(m_refuse > 0 ? (--m_refuse, 3) : 0, false);
            return true;
        });
    }
    void TearDown() override { IEC61850::CReportReceiver::GetInstance().Detach(m_Client); }

    // The GI report of a slot: Ind1 of GGIO1 with the value given.
    Bytes GiReport(std::uint32_t clientId, int slot, bool stVal, std::uint64_t t)
    {
        IEC61850::EntryContainer report;
        report.SetRptID(kReports[slot]);
        report.SetOptFlds(IEC61850::SFlagWord16{IEC61850::SFlagWord16::kSequence |
                                                IEC61850::SFlagWord16::kReasonCode |
                                                IEC61850::SFlagWord16::kDataReference});
        report.GetRptSeqInfo()->m_SeqNum = 1;
        report.GetRptSeqInfo()->m_SubSeqNum = 1;
        report.SetRptClientId(clientId);
        auto* data = new IEC61850::CEntryData();
        data->SetDataReference(SampleModel::PathOf(m_ind1));
        data->GetReasonCode()->SetGi(1);
        data->SetValue(SampleModel::StValue(m_dttType, stVal, 0x0000, t));
        report.GetReportEntry().AddEntryData(data);
        return ComlinkTest::Serialise(report);
    }
    static Bytes Reference(int slot)
    {
        CNumIdPath ref(("9/1/" + std::to_string(slot + 1)).c_str());
        const auto packed = ref.GetCompressedPath();
        return Bytes(packed.GetData(), packed.GetData() + packed.GetLength());
    }

    MainBoard::CAcsiServer& m_server = m_Server;
    SampleModel::CSample m_sample;
    CAcsiReportEnabler m_enabler{1, m_mapping, 3000};
    CMmsMapping m_mapping{m_enabler};
    std::vector<std::uint8_t> m_ind1;
    std::string m_dttType;
    std::atomic<int> m_enables{0};
    std::atomic<int> m_refuse{0};
};

}  // namespace

TEST_F(ChainOverLink, SixReportsAreEnabledWithTheirGisAndTheFirstGiCompletes)
{
    ASSERT_TRUE(StartBoth());
    m_ind1 = m_sample.ObjectPath("GGIO1", "Ind1", m_dttType);
    ASSERT_FALSE(m_ind1.empty());
    int health = 0;
    MmsSetHealthHook([&](int h) { health = h; });
    m_mapping.Slots().SetFirstGiHandler(MmsFirstGiCompleted);
    m_refuse = 1;  // the first enable is refused: the chain tries again
    TAppSettings settings = {{0, "accessPointName", "", "J"}};
    for (int i = 0; i < 6; ++i) settings.push_back({3, kReports[i], "9/1/" + std::to_string(i + 1), ""});
    std::uint64_t now = 0;
    m_mapping.Init(settings, now);
    EXPECT_EQ(m_enables.load(), 1);
    EXPECT_EQ(m_mapping.Slots().GetSlot(0).inGi, 0);
    now += CMmsReportSlots::kFirstRetryMs;
    m_mapping.ProcessQueued(now);
    EXPECT_EQ(m_enables.load(), 2);
    ASSERT_EQ(m_mapping.Slots().GetSlot(0).inGi, 1);

    const std::uint64_t t = (std::uint64_t{1767000100} << 32) | (0x200000u << 8);
    for (int slot = 0; slot < 6; ++slot) {
        ASSERT_EQ(m_mapping.Slots().GetSlot(slot).inGi, 1) << slot;
        const std::uint16_t w = IEC61850::SFlagWord16::kSequence | IEC61850::SFlagWord16::kReasonCode |
                                IEC61850::SFlagWord16::kDataReference;
        ASSERT_TRUE(m_server.SendReport(62, w, Reference(slot),
                                        GiReport(m_enabler.GetClientId(), slot, slot % 2 == 1, t + slot)));
        ASSERT_TRUE(WaitFor([this] { return m_mapping.QueuedCount() > 0; }));
        EXPECT_EQ(m_mapping.ProcessQueued(now), 1);
    }
    EXPECT_EQ(m_enables.load(), 7);
    EXPECT_EQ(MmsIsFirstGiDone(), 1);
    EXPECT_EQ(health, 1);

    // The last GI (Rp_Desc, slot 5) wrote stVal true with its time.
    const std::uint8_t* stVal = m_sample.Memory("GGIO1$ST$Ind1$stVal");
    const std::uint8_t* tm = m_sample.Memory("GGIO1$ST$Ind1$t");
    ASSERT_TRUE(stVal && tm);
    EXPECT_EQ(stVal[0], 1);
    std::uint32_t seconds = 0;
    std::memcpy(&seconds, tm, 4);
    EXPECT_EQ(seconds, 1767000100u);
    MmsSetHealthHook(nullptr);
}

TEST_F(ChainOverLink, OwnObjectsAreWrittenOnlyWhereConfigured)
{
    ASSERT_TRUE(StartBoth());
    std::atomic<int> writes{0};
    m_server.SetHandler(8, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
        ++writes;
        out = PlainAnswer(0, false);
        return true;
    });
    int opened = 0, closed = 0;
    COwnObjectWriter writer([&](const char* name, int) { return std::string(name) == "IEC61850OwnObjects" ? ++opened : 0; },
                            [&](std::int32_t) { ++closed; });
    SOwnObjectSettings none;
    EXPECT_EQ(MmsReadOwnObjectSettings(nullptr, none), -1);
    // Nothing configured: only swRev is written.
    EXPECT_EQ(writer.WriteOwnObjects(none), -1);
    EXPECT_EQ(writes.load(), 1);
    SOwnObjectSettings all;
    const TAppSettings settings{{0, "Beh", "1/1/2", ""}, {0, "Mod", "1/1/3", ""},
                                {0, "Health", "1/1/4", ""}, {0, "NamPlt", "1/1/5", ""}};
    ASSERT_EQ(MmsReadOwnObjectSettings(&settings, all), 0);
    EXPECT_EQ(writer.WriteOwnObjects(all), 0);
    EXPECT_EQ(writes.load(), 1 + 1 + 9);  // swRev, then stVal, q and t of three objects
    EXPECT_EQ(opened, closed);
}
