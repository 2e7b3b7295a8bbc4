// The mapping against the simulated main board's internal reports over
// loopback: the main board's device model (the same SCL file the object
// directory was built from) answers the six enables, sends their general
// interrogations attribute by attribute, and reports changes; the ComLink
// client and the report registry deliver them to the mapping, whose main
// task pass writes them into the MMS variable memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "CAcsiReportEnabler.h"
#include "CConfigPublisher.h"
#include "CInternalReports.h"
#include "CMmsMapping.h"
#include "CSclDevice.h"
#include "MmsFirstGi.h"
#include "MmsMappingServices.h"
#include "SimBodies.h"
#include "SampleModel.h"
#include "SchemaFactory.h"
#include "ServiceTestSupport.h"

using namespace MMS;
using namespace ServiceTest;

namespace {

constexpr std::uint16_t kSetUrcbValues = 27;

struct SChange {
    std::string component;  // "domain/variable:component"
    std::uint8_t reason;
};

class MainBoardReports : public ::testing::Test, public CServiceFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SampleModel::Prepare());
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        std::string error;
        ASSERT_TRUE(m_device.Load(std::string(IEC8_TEST_DATA_DIR) + "/relay.scd", "", error)) << error;
        IEC61850::CReportReceiver::GetInstance().Attach(m_Client);
        ASSERT_EQ(m_sample.Load(), 0);
        ASSERT_GT(m_mapping.Build(m_sample.m_dir.ParDb().GetImage(), m_sample.m_vmd), 40);
        m_reports = std::make_unique<MainBoard::CInternalReports>(m_Server, m_device, m_modelLock,
                                                                  [](const std::string&) {});
        m_Server.SetHandler(kSetUrcbValues, [this](const MainBoard::CAcsiServer::SRequest& request, std::uint16_t&,
                                                   Bytes& out, std::uint8_t& error) {
            std::string name;
            if (!m_reports->OnSetUrcbValues(request.telegram, name)) {
                error = 3;
                return false;
            }
            out = PlainAnswer(0, false);
            return true;
        });
        m_mapping.SetChangeHook([this](const SMappingEntry& entry, std::uint32_t index, std::uint8_t reason) {
            const char* name = entry.variable->type[index].name;
            m_changes.push_back({entry.name + ":" + (name != nullptr ? name : ""), reason});
        });
    }
    void TearDown() override { IEC61850::CReportReceiver::GetInstance().Detach(m_Client); }

    // Lets the main board send what is due and the main task take it, until
    // nothing more arrives.
    void Exchange()
    {
        for (int round = 0; round < 50; ++round) {
            m_reports->Poll();
            if (!WaitFor([this] { return m_mapping.QueuedCount() > 0; }, 500)) return;
            // A report in segments arrives telegram by telegram.
            std::size_t queued = 0;
            do {
                queued = m_mapping.QueuedCount();
                WaitFor([&] { return m_mapping.QueuedCount() != queued; }, 50);
            } while (m_mapping.QueuedCount() != queued);
            m_mapping.ProcessQueued(m_now);
        }
    }

    // The main board changes one attribute of its model and reports it.
    void Change(const std::string& reference, const std::string& value, std::uint16_t quality = 0,
                std::uint64_t timeMs = 0)
    {
        MainBoard::SDataAttribute* a = m_device.Find(reference);
        ASSERT_NE(a, nullptr) << reference;
        a->value = value;
        a->quality = quality;
        if (timeMs != 0) a->timeMs = timeMs;
        m_reports->ReportChange(*a);
    }

    const std::uint8_t* Memory(const char* domain, const char* item)
    {
        MmsKit::SSubVariable sub;
        return m_sample.m_vmd.FindSubVariable(MmsKit::Scope::Domain, m_sample.m_vmd.FindDomain(domain), item, sub) == 0
                   ? sub.data
                   : nullptr;
    }

    std::uint8_t ReasonOf(const std::string& component)
    {
        for (const SChange& c : m_changes)
            if (c.component == component) return c.reason;
        return 0xFF;
    }

    MainBoard::CSclDevice m_device;
    std::mutex m_modelLock;
    std::unique_ptr<MainBoard::CInternalReports> m_reports;
    SampleModel::CSample m_sample;
    CAcsiReportEnabler m_enabler{1, m_mapping, 3000};
    CMmsMapping m_mapping{m_enabler};
    std::vector<SChange> m_changes;
    std::uint64_t m_now = 0;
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

    // Every attribute of the GIs found its place, except those NamPlt
    // holds in DC whose MMS type keeps them in ST.
    std::size_t namPltDc = 0;
    for (const MainBoard::SDataObject& o : m_device.Objects())
        if (o.cdc == "LPL")
            for (std::size_t a : o.attributes) namPltDc += m_device.Attributes()[a].fc == "DC" ? 1 : 0;
    EXPECT_EQ(m_mapping.UnmappedReferenceCount(), namPltDc);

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
