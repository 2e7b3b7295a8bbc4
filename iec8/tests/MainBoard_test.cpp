// The mapping against the simulated main board's internal reports over
// loopback, on the sample relay.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "MainBoardFixture.h"
#include "MmsFirstGi.h"
#include "MmsMappingServices.h"
#include "SimBodies.h"

using namespace MMS;
using namespace ServiceTest;

namespace {

class MainBoardReports : public MainBoardTest::CMainBoardReports {
protected:
    MainBoardReports() : CMainBoardReports("relay.scd", "J", 40) {}
};

}  // namespace

TEST_F(MainBoardReports, GiFillsTheMemoryAndAChangeArrivesWithItsReason)
{
    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(WaitFor([&] { return m_Client.IsConnected(); }));
    m_mapping.Slots().SetFirstGiHandler(MmsFirstGiCompleted);
    TAppSettings settings = {{0, "accessPointName", "", "J"}};
    for (const auto& r : MainBoard::CConfigPublisher::InternalReports()) settings.push_back({3, r.name, r.path, ""});
    m_mapping.Init(settings, m_now);
    Exchange();
    ASSERT_EQ(MmsIsFirstGiDone(), 1);

    // Every attribute of the GIs found its place, the name plates' vendor,
    // swRev and configRev (DC) among them.
    std::size_t namPltDc = 0;
    for (const MainBoard::SDataObject& o : m_device.Objects())
        if (o.cdc == "LPL")
            for (std::size_t a : o.attributes) namPltDc += m_device.Attributes()[a].fc == "DC" ? 1 : 0;
    EXPECT_GT(namPltDc, 0u);
    EXPECT_EQ(m_mapping.UnmappedReferenceCount(), 0u);
    EXPECT_EQ(m_mapping.UnmappedValueCount(), 0u);

    // A measured value and a breaker position with its quality and time.
    m_changes.clear();
    const std::uint64_t tMs = 1767000100250ull;
    Change("PR1MEAS/MMXU1.TotW.mag.f", "123.5");
    Change("PR1PROT/XCBR1.Pos.stVal", "off");
    Change("PR1PROT/XCBR1.Pos.q", "", 0x0040);  // the standard's bit 9 (oscillatory) set
    Change("PR1PROT/XCBR1.Pos.t", "", 0, tMs);
    Exchange();

    const std::uint8_t* mag = Memory("PR1MEAS", "MMXU1$MX$TotW$mag$f");
    ASSERT_NE(mag, nullptr);
    float f = 0;
    std::memcpy(&f, mag, 4);
    EXPECT_FLOAT_EQ(f, 123.5f);
    EXPECT_EQ(ReasonOf("PR1MEAS/MMXU1:f") & 0x02, 0x02);  // dchg

    const std::uint8_t* stVal = Memory("PR1PROT", "XCBR1$ST$Pos$stVal");
    const std::uint8_t* q = Memory("PR1PROT", "XCBR1$ST$Pos$q");
    const std::uint8_t* t = Memory("PR1PROT", "XCBR1$ST$Pos$t");
    ASSERT_TRUE(stVal && q && t);
    EXPECT_EQ(stVal[0], 0x40);  // off in bits 7-6
    EXPECT_EQ(ReasonOf("PR1PROT/XCBR1:stVal"), 0x02);
    // The bit string: 13 bits, the quality word's high byte first.
    std::int16_t bits = 0;
    std::memcpy(&bits, q, 2);
    EXPECT_EQ(bits, 13);
    EXPECT_EQ(q[2], 0x00);
    EXPECT_EQ(q[3], 0x40);
    EXPECT_EQ(ReasonOf("PR1PROT/XCBR1:q"), 0x04);  // qchg
    std::uint32_t seconds = 0, fraction = 0;
    std::memcpy(&seconds, t, 4);
    std::memcpy(&fraction, t + 4, 4);
    EXPECT_EQ(seconds, 1767000100u);
    EXPECT_NEAR(static_cast<double>(fraction) / 16777216.0, 0.25, 1e-6);  // 24-bit fraction

    // After a lost status report the values its first GI brought turn
    // questionable (oldData), attribute-wise reported ones included.
    EXPECT_GT(m_mapping.MarkEntriesQuestionable(1), 0);
    EXPECT_EQ(q[2], 0xC1);
    EXPECT_EQ(q[3], 0x00);

    // The same value again changes nothing and offers nothing.
    m_changes.clear();
    Change("PR1MEAS/MMXU1.TotW.mag.f", "123.5");
    Exchange();
    EXPECT_TRUE(m_changes.empty());
}

TEST_F(MainBoardReports, SettingGroupsAreReadFromTheMainBoardAndHealthIsWrittenToIt)
{
    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(WaitFor([&] { return m_Client.IsConnected(); }));
    std::atomic<int> sgcbReads{0}, writes{0};
    IEC61850::CGetSGCBValuesResp sgcb;
    sgcb.SetNumOfSG(2);
    sgcb.SetActSG(2);
    sgcb.SetEditSG(1);
    const Bytes answer = MainBoard::SerialiseBody(sgcb);
    m_Server.SetHandler(21, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
        ++sgcbReads;
        out = answer;
        return true;
    });
    m_Server.SetHandler(8, [&](const MainBoard::CAcsiServer::SRequest&, std::uint16_t&, Bytes& out, std::uint8_t&) {
        ++writes;
        out = PlainAnswer(0, false);
        return true;
    });
    COwnObjectWriter writer([](const char*, int) { return 1; }, [](std::int32_t) {});
    MmsAttachMappingServices(m_mapping, 1, writer);

    EXPECT_EQ(m_mapping.PollSettingGroups(0), 1);
    EXPECT_EQ(sgcbReads.load(), 1);
    const std::uint8_t* act = Memory("PR1PROT", "LLN0$SP$SGCB$ActSG");
    const std::uint8_t* edit = Memory("PR1PROT", "LLN0$SP$SGCB$EditSG");
    ASSERT_TRUE(act && edit);
    EXPECT_EQ(act[0], 2);
    EXPECT_EQ(edit[0], 1);

    // The status GI brings each device's LLN0 Health: its summary (ok, no
    // member reports otherwise) is written as stVal, q and t.
    for (const char* health : {"PR1PROT/LLN0.Health.stVal", "PR1MEAS/LLN0.Health.stVal"}) {
        MainBoard::SDataAttribute* a = m_device.Find(health);
        ASSERT_NE(a, nullptr) << health;
        a->value = "1";  // ok
    }
    m_mapping.Slots().SetFirstGiHandler([] {});
    TAppSettings settings = {{0, "accessPointName", "", "J"}};
    for (const auto& r : MainBoard::CConfigPublisher::InternalReports()) settings.push_back({3, r.name, r.path, ""});
    m_mapping.Init(settings, m_now);
    Exchange();
    EXPECT_EQ(writes.load(), 2 * 3);
}
