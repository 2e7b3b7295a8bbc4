// Internal reports of the sample device, built with the service layer's
// body classes and delivered as the report registry does, update the MMS
// variables of the directory loaded from the file iec8build makes: values,
// quality and time; the six reports' first GIs end the start chain.
#include <gtest/gtest.h>

#include <cstring>

#include <fstream>
#include <map>
#include <sstream>

#include "CDTT_ValueContainer.h"
#include "CDocument.h"
#include "CIEC8ParDB.h"
#include "CMmsMapping.h"
#include "MmsCppApi.h"
#include "InProcessHost.h"
#include "CNumIdPath.h"
#include "CObjectDirectoryBuilder.h"
#include "CStringIdConverter.h"
#include "CUtcTimeStamp.h"
#include "DttRecords.h"
#include "SampleModel.h"
#include "SchemaFactory.h"

using namespace MMS;
using namespace FirmwareBase;
using Orvanta::Korvelan::Scl::CNumIdPath;

namespace {

class CAlwaysEnables : public IReportEnabler {
public:
    bool EnableReportWithGi(const SReportSlot&) override { return ++enables > 0; }
    bool StartGi(const SReportSlot&) override { return ++gis > 0; }
    int enables = 0;
    int gis = 0;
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

    // The first GI of every slot, each with one value of Ind1.
    void CompleteFirstGis(const std::vector<std::uint8_t>& object)
    {
        for (int slot = 0; slot < 6; ++slot) {
            Deliver(slot, 1, true, object, StValue(m_dttType, false, 0x0000, 0));
            m_mapping.ProcessQueued(0);
        }
        ASSERT_TRUE(m_mapping.Slots().IsFirstGiDone());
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
            // A report without data during a GI is the GI's: it ends the
            // GI of the other slots; a data of a known object follows.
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
    // The GI once no report was dropped for a while.
    EXPECT_EQ(m_mapping.NextServiceInMs(0), static_cast<int>(CMmsMapping::kLostGiQuietMs));
    m_mapping.ProcessQueued(CMmsMapping::kLostGiQuietMs);
    EXPECT_EQ(m_mapping.Slots().GetSlot(0).waitingForGi, 1);
    EXPECT_EQ(m_mapping.NextServiceInMs(CMmsMapping::kLostGiQuietMs), -1);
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

namespace {

// The sample with a Health object in PTOC1 and XCBR1 as well, built as the
// directory of port E.
bool BuildHealthSample()
{
    std::ifstream in(std::string(IEC8_TEST_DATA_DIR) + "/relay.scd", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    for (const char* type : {"<LNodeType id=\"T_PTOC\" lnClass=\"PTOC\">", "<LNodeType id=\"T_XCBR\" lnClass=\"XCBR\">"}) {
        const std::size_t at = text.find(type);
        if (at == std::string::npos) return false;
        text.insert(at + std::strlen(type), "<DO name=\"Health\" type=\"T_ENS\"/>");
    }
    for (std::size_t at; (at = text.find("Name=\"J\"")) != std::string::npos;) text[at + 6] = 'E';
    for (std::size_t at; (at = text.find("name=\"J\"")) != std::string::npos;) text[at + 6] = 'E';
    Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
    Orvanta::Korvelan::Scl::CDocument document;
    if (document.ReadXmlString(text) != Orvanta::Korvelan::Scl::XCL_OK) return false;
    CObjectDirectoryBuilder builder;
    SBuildOptions options;
    options.accessPointName = "E";
    return builder.DoMapping(document.GetRootElement(), options) == 0 &&
           CIEC8ParDB::WriteAll(CObjectDirectoryBuilder::FileNameForAccessPoint("E").c_str(), builder.GetImage()) == 0;
}

class HealthSummary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SampleModel::Prepare());
        ASSERT_TRUE(BuildHealthSample());
    }
    void SetUp() override
    {
        ASSERT_EQ(m_sample.Load("E"), 0);
        ASSERT_GT(m_mapping.Build(m_sample.m_dir.ParDb().GetImage(), m_sample.m_vmd), 40);
        m_mapping.SetHealthWriter([this](const std::string& reference, std::int32_t stVal) {
            m_written.push_back({reference, stVal});
            return 0;
        });
        TAppSettings settings = {{0, "accessPointName", "", "E"}};
        for (int i = 0; i < 6; ++i) settings.push_back({3, kReports[i], "9/1/" + std::to_string(i + 1), ""});
        m_mapping.Init(settings, 0);
        for (const char* node : {"LLN0", "PTOC1", "XCBR1"}) {
            std::string dttType;
            m_health[node] = m_sample.ObjectPath(node, "Health", dttType);
            ASSERT_FALSE(m_health[node].empty()) << node;
        }
    }
    // One Rp_Status report of Health stVal values, attribute by attribute
    // as the main board sends them.
    void Report(std::uint16_t seq, bool gi, const std::vector<std::pair<const char*, std::int32_t>>& values)
    {
        auto* report = new IEC61850::EntryContainer();
        report->SetRptID(kReports[1]);
        report->GetRptSeqInfo()->m_SeqNum = seq;
        report->GetRptSeqInfo()->m_SubSeqNum = 1;
        auto* ids = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
        for (const auto& [node, stVal] : values) {
            CNumIdPath path;
            path.SetFromCompressedBytes(m_health[node].data(), static_cast<std::uint32_t>(m_health[node].size()));
            const std::int32_t id = ids->GetSclStringId("stVal");
            path.AppendElement(Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(&id, 1));
            const auto reference = path.GetCompressedPath();
            IDTT_Container* value = CreateDttContainer(reference, DTT_ENUM, &stVal);
            value->SetFc(static_cast<std::uint32_t>(ids->GetSclStringId("ST")));
            auto* data = new IEC61850::CEntryData();
            data->SetDataReference(reference);
            if (gi) data->GetReasonCode()->SetGi(1); else data->GetReasonCode()->SetDchg(1);
            data->SetValue(value);
            report->GetReportEntry().AddEntryData(data);
        }
        General::TAutoPtr<IEC61850::EntryContainer> holder(report);
        m_mapping.RptProcess(CNumIdPath("9/1/2").GetCompressedPath(), holder);
        m_mapping.ProcessQueued(0);
    }

    SampleModel::CSample m_sample;
    CAlwaysEnables m_enabler;
    CMmsMapping m_mapping{m_enabler};
    std::map<std::string, std::vector<std::uint8_t>> m_health;
    std::vector<std::pair<std::string, std::int32_t>> m_written;
};

}  // namespace

TEST_F(HealthSummary, TheWorstHealthOfTheDeviceIsWrittenAfterEachCompleteStatusReport)
{
    // The first GI of Rp_Measurement ends with an empty report; then the
    // status GI: LLN0 ok, PTOC1 warning, XCBR1 alarm.
    General::TAutoPtr<IEC61850::EntryContainer> empty(new IEC61850::EntryContainer());
    empty->GetRptSeqInfo()->m_SeqNum = 1;
    m_mapping.RptProcess(CNumIdPath("9/1/1").GetCompressedPath(), empty);
    m_mapping.ProcessQueued(0);
    Report(1, true, {{"LLN0", 1}, {"PTOC1", 2}, {"XCBR1", 3}});
    CNumIdPath lln0;
    lln0.SetFromCompressedBytes(m_health["LLN0"].data(), static_cast<std::uint32_t>(m_health["LLN0"].size()));
    ASSERT_EQ(m_written.size(), 1u);
    EXPECT_EQ(m_written[0].first, lln0.ToString());
    EXPECT_EQ(m_written[0].second, 3);
    // The alarming node returns to ok: warning remains.
    Report(2, false, {{"XCBR1", 1}});
    ASSERT_EQ(m_written.size(), 2u);
    EXPECT_EQ(m_written[1].second, 2);
    // A value that does not change writes nothing.
    Report(3, false, {{"XCBR1", 1}});
    EXPECT_EQ(m_written.size(), 2u);
    Report(4, false, {{"PTOC1", 1}});
    ASSERT_EQ(m_written.size(), 3u);
    EXPECT_EQ(m_written[2].second, 1);
}

TEST_F(SampleReports, SettingGroupsArePolledAndTheAnswerWritesWhatDiffers)
{
    ASSERT_EQ(m_mapping.SgcbCount(), 1u);
    std::vector<std::string> asked;
    m_mapping.SetSgcbRequester([&](const IEC61850::tCompressedPath& p) {
        CNumIdPath ids;
        asked.push_back(ids.SetFromCompressedPath(p) ? ids.ToString() : "?");
    });
    EXPECT_EQ(m_mapping.PollSettingGroups(1000), 1);
    EXPECT_EQ(m_mapping.PollSettingGroups(1000 + CMmsMapping::kSgcbPollMs - 1), 0);
    EXPECT_EQ(m_mapping.PollSettingGroups(1000 + CMmsMapping::kSgcbPollMs), 1);
    ASSERT_EQ(asked.size(), 2u);
    // The directory's load named the block on the console.
    EXPECT_NE(Host::BindInProcess().ConsoleText().find("One sgcb Found at " + asked[0] + "\n"), std::string::npos);

    // The change is offered as a data change and sent at once: no internal
    // report's end would flush it.
    int offered = 0, flushed = 0;
    m_mapping.SetChangeHook([&](const SMappingEntry&, std::uint32_t, std::uint8_t reason) {
        EXPECT_EQ(reason, 0x02);
        EXPECT_EQ(flushed, offered);
        ++offered;
    });
    m_mapping.SetFlushHook([&] { ++flushed; });
    IEC61850::CGetSGCBValuesResp values;
    values.SetNumOfSG(2);
    values.SetActSG(2);
    values.SetEditSG(0);
    values.SetLActTm(CUtcTimeStamp(0x00400000u << 8 | 0x14u, 1767000000u));  // accuracy 20
    const IEC61850::tCompressedPath sgcb = CNumIdPath(asked[0].c_str()).GetCompressedPath();
    EXPECT_EQ(m_mapping.ApplySgcbValues(sgcb, values), 3);  // NumOfSG, ActSG, LActTm
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(flushed, 1);
    const std::uint8_t* act = Memory("LLN0$SP$SGCB$ActSG");
    const std::uint8_t* tm = Memory("LLN0$SP$SGCB$LActTm");
    ASSERT_TRUE(act && tm);
    EXPECT_EQ(act[0], 2);
    std::uint32_t time[3];
    std::memcpy(time, tm, sizeof time);
    EXPECT_EQ(time[0], 1767000000u);
    EXPECT_EQ(time[1], 0x400000u);
    EXPECT_EQ(time[2], CMmsObjectDirectory::GetEdition() == 1 ? 0x0Au : 0x14u);
    // The same answer again leaves memory and reports alone.
    EXPECT_EQ(m_mapping.ApplySgcbValues(sgcb, values), 0);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(flushed, 1);
    // A client's read that found the block changed offers it the same way.
    EXPECT_EQ(m_mapping.NotifySettingGroupChange(sgcb), 0);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(flushed, 2);
    // A block the mapping does not know.
    EXPECT_EQ(m_mapping.ApplySgcbValues(CNumIdPath("9/9/9").GetCompressedPath(), values), -1);
    EXPECT_EQ(m_mapping.NotifySettingGroupChange(CNumIdPath("9/9/9").GetCompressedPath()), -1);
    EXPECT_EQ(offered, 2);
    m_mapping.SetFlushHook(nullptr);
}

TEST_F(SampleReports, ChannelLiveIsWrittenOnlyWhenConfigured)
{
    struct SCall {
        bool live;
        std::string reference;
        std::string session;
        std::uint32_t validity, timeout;
    };
    std::vector<SCall> calls;
    m_mapping.SetChannelLiveWriter([&](bool live, const IEC61850::tCompressedPath& p, const char* session,
                                       std::uint32_t validity, std::uint32_t timeout) {
        CNumIdPath ids;
        calls.push_back({live, ids.SetFromCompressedPath(p) ? ids.ToString() : "?", session, validity, timeout});
        return 0;
    });
    EXPECT_EQ(m_mapping.UpdateChannelLive(true, true, {}), -1);
    EXPECT_TRUE(calls.empty());
    const TAppSettings settings = {{0, "ChLiv", "1/1/9", ""}};
    EXPECT_EQ(m_mapping.UpdateChannelLive(true, true, settings), 0);
    EXPECT_EQ(m_mapping.UpdateChannelLive(false, false, {}), 0);  // the object is kept
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].live);
    EXPECT_EQ(calls[0].reference, CNumIdPath("1/1/9").ToString());
    EXPECT_EQ(calls[0].session, "IEC61850-8-1_ChannelLive");
    EXPECT_EQ(calls[0].validity, 0u);
    EXPECT_EQ(calls[0].timeout, 50u);
    EXPECT_FALSE(calls[1].live);
    EXPECT_EQ(calls[1].validity, 3u);  // the link state could not be read
}

TEST_F(SampleReports, ChangesOfALaterTimeStampAreFlushedApart)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    const std::string dttType = m_dttType;
    int changes = 0;
    std::vector<int> flushed;  // changes offered before each flush
    m_mapping.SetChangeHook([&](const SMappingEntry&, std::uint32_t, std::uint8_t) { ++changes; });
    m_mapping.SetFlushHook([&] { flushed.push_back(changes); });
    const std::uint64_t t1 = std::uint64_t{1767000000} << 32, t2 = t1 + (std::uint64_t{1} << 32);
    auto* report = new IEC61850::EntryContainer();
    report->SetRptID(kReports[0]);
    report->GetRptSeqInfo()->m_SeqNum = 1;
    report->GetRptSeqInfo()->m_SubSeqNum = 1;
    // T1, then a later T2, then T1 again: one flush before the T2 values.
    for (auto [stVal, t] : {std::pair{true, t1}, std::pair{false, t2}, std::pair{true, t1}}) {
        auto* data = new IEC61850::CEntryData();
        data->SetDataReference(SampleModel::PathOf(ind1));
        data->GetReasonCode()->SetGi(1);
        data->SetValue(StValue(dttType, stVal, 0x0000, t));
        report->GetReportEntry().AddEntryData(data);
    }
    General::TAutoPtr<IEC61850::EntryContainer> holder(report);
    m_mapping.RptProcess(CNumIdPath("9/1/1").GetCompressedPath(), holder);
    m_mapping.ProcessQueued(0);
    // stVal, q (first written) and t of T1 go out before T2's values; stVal
    // and t of T2 and of T1 again go out at the end of the report.
    ASSERT_EQ(flushed.size(), 2u);
    EXPECT_EQ(flushed[0], 3);
    EXPECT_EQ(flushed[1], 7);
}

TEST_F(SampleReports, AValueWithoutEntryIsTracedOnceAndCounted)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    CNumIdPath unknown("9/9/9");
    const auto packed = unknown.GetCompressedPath();
    const std::vector<std::uint8_t> none(packed.GetData(), packed.GetData() + packed.GetLength());
    for (std::uint16_t seq = 1; seq <= 3; ++seq) {
        Deliver(0, seq, true, seq == 2 ? ind1 : none, StValue(m_dttType, true, 0, 0));
        m_mapping.ProcessQueued(0);
    }
    EXPECT_EQ(m_mapping.UnmappedValueCount(), 2u);
    EXPECT_EQ(m_mapping.UnmappedReferenceCount(), 1u);
}

TEST_F(SampleReports, PerReportTracesPrintOnlyAtTheirLevel)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    Host::CKernel& kernel = Host::BindInProcess();
    const auto deliver = [&](std::uint16_t seq) {
        Deliver(0, seq, true, ind1, StValue(m_dttType, true, 0x0000, 0));
        m_mapping.ProcessQueued(0);
        return kernel.ConsoleText();
    };
    MmsCppApi_SetTraceLevel(0);
    EXPECT_EQ(deliver(1).find("Receive Rp_Measurement GI Report nr 1 "), std::string::npos);
    MmsCppApi_SetTraceLevel(1);
    const std::string traced = deliver(2);
    MmsCppApi_SetTraceLevel(0);
    EXPECT_NE(traced.find("Receive Rp_Measurement GI Report nr 2 with 1 elements"), std::string::npos);
}

// Overload: the reports queued before a drop are applied, the slot asks
// for one GI once the queue has run empty and none while it is pending,
// the GI's answer is queued although the queue is full, and queuing starts
// again as soon as there is room.
TEST_F(SampleReports, AnOverloadLosesOnlyWhatFindsTheQueueFullAndAsksForOneGi)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    CompleteFirstGis(ind1);
    const SReportSlot& status = m_mapping.Slots().GetSlot(1);
    const std::uint8_t* stVal = Memory("GGIO1$ST$Ind1$stVal");
    ASSERT_NE(stVal, nullptr);
    std::uint16_t seq = 1;
    const auto deliverChange = [&](bool value) { Deliver(1, ++seq, false, ind1, StValue(m_dttType, value, 0x0000, 0)); };

    for (std::size_t i = 0; i < CMmsMapping::kQueueLimit; ++i) deliverChange(i + 1 == CMmsMapping::kQueueLimit);
    deliverChange(false);  // full: dropped
    deliverChange(false);
    EXPECT_EQ(m_mapping.DroppedCount(), 2u);
    // Room again: the report delivered while the first queued one is
    // applied is queued, it does not wait until the queue has run empty.
    bool once = false;
    m_mapping.SetFlushHook([&] {
        if (!once) Deliver(1, 200, false, ind1, StValue(m_dttType, true, 0x0000, 0));
        once = true;
    });
    const std::uint32_t counted = status.counter;
    m_mapping.ProcessQueued(0);
    m_mapping.SetFlushHook(nullptr);
    EXPECT_EQ(m_enabler.gis, 0);  // not while reports were dropped a moment ago
    m_mapping.ProcessQueued(CMmsMapping::kLostGiQuietMs);
    EXPECT_EQ(m_mapping.DroppedCount(), 2u);
    // All 128 and the late one were taken (the late one's gap is the loss
    // again, after the place of the first): none was skipped for the GI.
    EXPECT_EQ(status.counter - counted, CMmsMapping::kQueueLimit + 1);
    EXPECT_EQ(stVal[0], 1);
    EXPECT_EQ(m_enabler.gis, 1);
    EXPECT_EQ(status.waitingForGi, 1);

    // While that GI is pending: what is dropped before its answer asks for
    // no second one, and the answer is queued although the queue is full.
    seq = 300;
    for (std::size_t i = 0; i < CMmsMapping::kQueueLimit; ++i) deliverChange(false);
    deliverChange(false);
    EXPECT_EQ(m_mapping.DroppedCount(), 3u);
    Deliver(1, 400, true, ind1, StValue(m_dttType, false, 0x0000, 0));
    EXPECT_EQ(m_mapping.QueuedCount(), CMmsMapping::kQueueLimit + 1);
    m_mapping.ProcessQueued(1000);
    EXPECT_EQ(m_enabler.gis, 1);
    EXPECT_EQ(status.waitingForGi, 0);
    EXPECT_EQ(status.lost, 0);
    EXPECT_EQ(stVal[0], 0);
    // The reports after the GI follow it without a new one.
    Deliver(1, 401, false, ind1, StValue(m_dttType, true, 0x0000, 0));
    m_mapping.ProcessQueued(2000);
    EXPECT_EQ(stVal[0], 1);
    EXPECT_EQ(m_enabler.gis, 1);
}

// While reports still come fast after a loss, the lost slot's GI waits
// (its reports are applied meanwhile); it is asked for once they slow down.
TEST_F(SampleReports, ALostSlotAsksForItsGiOnlyWhenTheFloodIsOver)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    CompleteFirstGis(ind1);
    std::uint16_t seq = 1;
    for (std::size_t i = 0; i <= CMmsMapping::kQueueLimit; ++i)
        Deliver(1, ++seq, false, ind1, StValue(m_dttType, i % 2 == 0, 0x0000, 0));
    ASSERT_EQ(m_mapping.DroppedCount(), 1u);
    m_mapping.ProcessQueued(0);
    // Half as many again as the busy bound within the first 250 ms.
    const std::uint64_t flood = CMmsMapping::kBusyReports * 3 / 2;
    for (std::uint64_t i = 0; i < flood; ++i) {
        Deliver(1, ++seq, false, ind1, StValue(m_dttType, i % 2 == 0, 0x0000, 0));
        if (i % 64 == 0) m_mapping.ProcessQueued(i * 200 / flood);
    }
    m_mapping.ProcessQueued(250);
    EXPECT_EQ(m_enabler.gis, 0);
    EXPECT_GT(m_mapping.NextServiceInMs(250), 0);
    EXPECT_EQ(m_mapping.Slots().GetSlot(1).lost, 1);
    m_mapping.ProcessQueued(500);
    EXPECT_EQ(m_enabler.gis, 1);
    EXPECT_EQ(m_mapping.Slots().GetSlot(1).waitingForGi, 1);
}

// The report control blocks are told of lost changes where they were lost
// in the stream of reports: after the changes applied before the drop and
// before those applied after it, and at a report skipped while the GI
// asked for is awaited.
TEST_F(SampleReports, LostChangesAreToldWhereTheyWereLost)
{
    const std::vector<std::uint8_t> ind1 = ObjectPath("GGIO1", "Ind1");
    CompleteFirstGis(ind1);
    std::size_t stValChanges = 0;
    std::vector<std::size_t> lossAt;  // stVal changes applied before each loss
    m_mapping.SetChangeHook([&](const SMappingEntry& entry, std::uint32_t element, std::uint8_t) {
        const char* name = entry.variable->type[element].name;
        if (name != nullptr && std::strcmp(name, "stVal") == 0) ++stValChanges;
    });
    m_mapping.SetLossHook([&] { lossAt.push_back(stValChanges); });
    std::uint16_t seq = 1;
    bool value = false;  // the memory's after the first GIs; every report changes it
    const auto deliverChange = [&] {
        value = !value;
        Deliver(1, ++seq, false, ind1, StValue(m_dttType, value, 0x0000, 0));
    };
    for (std::size_t i = 0; i < CMmsMapping::kQueueLimit; ++i) deliverChange();
    deliverChange();  // dropped
    deliverChange();  // dropped
    bool once = false;
    m_mapping.SetFlushHook([&] {
        if (!once) deliverChange();  // room again: queued after the place of the loss
        once = true;
    });
    m_mapping.ProcessQueued(0);
    m_mapping.SetFlushHook(nullptr);
    EXPECT_EQ(lossAt, std::vector<std::size_t>{CMmsMapping::kQueueLimit});
    EXPECT_EQ(stValChanges, CMmsMapping::kQueueLimit + 1);

    // The GI asked for: a report before its answer is skipped, a loss; the
    // answer brings its value.
    m_mapping.ProcessQueued(CMmsMapping::kLostGiQuietMs);
    ASSERT_EQ(m_enabler.gis, 1);
    deliverChange();
    m_mapping.ProcessQueued(CMmsMapping::kLostGiQuietMs);
    EXPECT_EQ(lossAt, (std::vector<std::size_t>{CMmsMapping::kQueueLimit, CMmsMapping::kQueueLimit + 1}));
    Deliver(1, 500, true, ind1, StValue(m_dttType, value, 0x0000, 0));
    m_mapping.ProcessQueued(CMmsMapping::kLostGiQuietMs);
    EXPECT_EQ(stValChanges, CMmsMapping::kQueueLimit + 2);
    EXPECT_EQ(lossAt.size(), 2u);
    // The ComLink lost: after the questionable marks, a loss.
    std::size_t flushes = 0, flushesAtLoss = 0;
    m_mapping.SetFlushHook([&] { ++flushes; });
    m_mapping.SetLossHook([&] { flushesAtLoss = flushes; lossAt.push_back(stValChanges); });
    EXPECT_GT(m_mapping.MarkAllQuestionable(), 0);
    EXPECT_EQ(lossAt.size(), 3u);
    EXPECT_EQ(flushesAtLoss, 1u);
    m_mapping.SetFlushHook(nullptr);
    m_mapping.SetLossHook(nullptr);
    m_mapping.SetChangeHook(nullptr);
}
