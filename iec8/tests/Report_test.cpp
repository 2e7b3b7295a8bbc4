// Internal reports of the sample device, built with the service layer's
// body classes and delivered as the report registry does, update the MMS
// variables of the directory loaded from the file iec8build makes: values,
// quality and time; the six reports' first GIs end the start chain.
#include <gtest/gtest.h>

#include <cstring>

#include "CMmsMapping.h"
#include "CNumIdPath.h"
#include "SampleModel.h"

using namespace MMS;
using namespace FirmwareBase;
using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {

class CAlwaysEnables : public IReportEnabler {
public:
    bool EnableReportWithGi(const SReportSlot&) override { return ++enables > 0; }
    bool StartGi(const SReportSlot&) override { return true; }
    int enables = 0;
};

const char* const kReports[] = {"Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"};

class SampleReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SampleModel::Prepare()); }
    void SetUp() override
    {
        ASSERT_EQ(m_sample.Load(), 0);
        ASSERT_GT(m_mapping.Build(m_sample.m_dir.ParDb().GetImage(), m_sample.m_vmd), 40);
        m_mapping.SetEdition(CMmsObjectDirectory::GetEdition());
        TAppSettings settings = {{0, "accessPointName", "", "J"}};
        for (int i = 0; i < 6; ++i) settings.push_back({3, kReports[i], "9/1/" + std::to_string(i + 1), ""});
        m_mapping.Slots().SetFirstGiHandler([this] { ++m_firstGi; });
        m_mapping.Init(settings, 0);
    }
    std::vector<std::uint8_t> ObjectPath(const char* node, const char* object)
    {
        return m_sample.ObjectPath(node, object, m_dttType);
    }
    IDTT_Container* StValue(const std::string& doType, bool stVal, std::uint16_t quality, std::uint64_t t)
    {
        return SampleModel::StValue(doType, stVal, quality, t);
    }
    const std::uint8_t* Memory(const char* item) { return m_sample.Memory(item); }

    // Delivers a report of one data as the report registry hands it over.
    void Deliver(int slot, std::uint16_t seq, bool gi, const std::vector<std::uint8_t>& object, IDTT_Container* value)
    {
        auto* report = new IEC61850::EntryContainer();
        report->SetRptID(kReports[slot]);
        report->GetRptSeqInfo()->m_SeqNum = seq;
        report->GetRptSeqInfo()->m_SubSeqNum = 1;
        if (value != nullptr) {
            auto* data = new IEC61850::CEntryData();
            data->SetDataReference(SampleModel::PathOf(object));
            if (gi) data->GetReasonCode()->SetGi(1); else data->GetReasonCode()->SetDchg(1);
            data->SetValue(value);
            report->GetReportEntry().AddEntryData(data);
        }
        CNumIdPath ref(("9/1/" + std::to_string(slot + 1)).c_str());
        General::TAutoPtr<IEC61850::EntryContainer> holder(report);
        m_mapping.RptProcess(ref.GetCompressedPath(), holder);
    }

    SampleModel::CSample m_sample;
    CAlwaysEnables m_enabler;
    CMmsMapping m_mapping{m_enabler};
    std::string m_dttType;
    int m_firstGi = 0;
};

}  // namespace

TEST_F(SampleReports, ReportsUpdateTheMmsVariablesAndTheFirstGiCompletes)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    ASSERT_FALSE(ind1.empty());
    const std::uint64_t t1 = (std::uint64_t{1767000000} << 32) | (0x400000u << 8) | 0x0Au;
    IDTT_Container* value = StValue(m_dttType, true, 0xC000, t1);  // questionable
    ASSERT_NE(value, nullptr);

    // The first GI of every report, in the chain's order; Rp_Status carries Ind1.
    EXPECT_EQ(m_enabler.enables, 1);
    for (int slot = 0; slot < 6; ++slot) {
        Deliver(slot, 1, true, ind1, slot == 1 ? value : nullptr);
        if (slot != 1) {
            // A report without data is no GI report: the GI of the other
            // slots ends with a data of a known object.
            Deliver(slot, 2, true, ind1, StValue(m_dttType, true, 0xC000, t1));
        }
        EXPECT_GT(m_mapping.ProcessQueued(0), 0);
    }
    EXPECT_EQ(m_enabler.enables, 6);
    EXPECT_EQ(m_firstGi, 1);
    EXPECT_TRUE(m_mapping.Slots().IsFirstGiDone());

    const std::uint8_t* stVal = Memory("GGIO1$ST$Ind1$stVal");
    const std::uint8_t* q = Memory("GGIO1$ST$Ind1$q");
    const std::uint8_t* t = Memory("GGIO1$ST$Ind1$t");
    ASSERT_TRUE(stVal && q && t);
    EXPECT_EQ(stVal[0], 1);
    std::int16_t bits = 0;
    std::memcpy(&bits, q, 2);
    EXPECT_EQ(bits, 13);
    EXPECT_EQ(q[2], 0xC0);
    std::uint32_t seconds = 0, fraction = 0;
    std::memcpy(&seconds, t, 4);
    std::memcpy(&fraction, t + 4, 4);
    EXPECT_EQ(seconds, 1767000000u);
    EXPECT_EQ(fraction, 0x400000u);

    // A change: the value goes back to false with good quality.
    Deliver(1, 2, false, ind1, StValue(m_dttType, false, 0x0000, t1 + (std::uint64_t{1} << 32)));
    EXPECT_EQ(m_mapping.ProcessQueued(0), 1);
    EXPECT_EQ(stVal[0], 0);
    EXPECT_EQ(q[2], 0x00);
    std::memcpy(&seconds, t, 4);
    EXPECT_EQ(seconds, 1767000001u);

    // A report out of sequence is not applied; the values of the slot's
    // first GI become questionable (oldData) with the current time.
    Deliver(1, 9, false, ind1, StValue(m_dttType, true, 0x0000, t1));
    m_mapping.ProcessQueued(0);
    EXPECT_EQ(stVal[0], 0);
    EXPECT_EQ(q[2], 0xC1);
    EXPECT_EQ(q[3], 0x00);
    std::memcpy(&seconds, t, 4);
    EXPECT_GT(seconds, 1767000001u);
    // A quality that is already questionable is left with its time.
    std::uint8_t before[12];
    std::memcpy(before, t, 12);
    EXPECT_EQ(m_mapping.MarkEntriesQuestionable(1), 0);
    EXPECT_EQ(std::memcmp(before, t, 12), 0);
}

TEST_F(SampleReports, AFullQueueDropsReportsAndTheirSlotAsksForAGi)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    for (std::size_t i = 0; i < CMmsMapping::kQueueLimit; ++i) Deliver(0, 1, true, ind1, nullptr);
    EXPECT_EQ(m_mapping.QueuedCount(), CMmsMapping::kQueueLimit);
    Deliver(0, 1, true, ind1, nullptr);  // dropped: discarding starts
    Deliver(0, 1, true, ind1, nullptr);  // still discarding
    EXPECT_EQ(m_mapping.QueuedCount(), CMmsMapping::kQueueLimit);
    EXPECT_EQ(m_mapping.ProcessQueued(0), static_cast<int>(CMmsMapping::kQueueLimit));
    EXPECT_EQ(m_mapping.Slots().GetSlot(0).waitingForGi, 1);
    Deliver(0, 1, true, ind1, nullptr);  // the queue is empty: queued again
    EXPECT_EQ(m_mapping.QueuedCount(), 1u);
    m_mapping.ProcessQueued(0);
}

TEST_F(SampleReports, ObjectReferenceOfAMappedObjectIsItsMmsReference)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    const SMappingEntry* entry = m_mapping.FindFirstEntry(ind1.data(), static_cast<std::uint32_t>(ind1.size()));
    ASSERT_NE(entry, nullptr);
    std::string text;
    ASSERT_EQ(m_mapping.BuildObjectReference(*entry, text), 0);
    EXPECT_EQ(text, "PR1PROT/GGIO1.Ind1");
}

TEST_F(SampleReports, AValueOfAnotherTypeIsRefusedAndChangesNothing)
{
    std::string posType;
    m_sample.ObjectPath("XCBR1", "Pos", posType);
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    ASSERT_FALSE(posType.empty());
    ASSERT_NE(posType, m_dttType);
    IEC61850::CEntryData data;
    data.SetDataReference(SampleModel::PathOf(ind1));
    data.SetValue(StValue(posType, true, 0x0000, 0));
    const std::uint8_t* q = Memory("GGIO1$ST$Ind1$q");
    ASSERT_NE(q, nullptr);
    const std::uint8_t before = q[0];
    EXPECT_EQ(m_mapping.UpdObjDir(data), -1);
    EXPECT_EQ(q[0], before);
    IEC61850::CEntryData right;
    right.SetDataReference(SampleModel::PathOf(ind1));
    right.SetValue(StValue(m_dttType, true, 0x0000, 0));
    SAppliedValue applied;
    EXPECT_EQ(m_mapping.UpdObjDir(right, &applied), 0);
    EXPECT_GE(applied.changed, 2u);  // stVal and the quality's length
}
