// The internal reports of the simulated main board, received by the
// module's own ComLink client and report registry over loopback: a general
// interrogation after the enable (sequence 1, segmented, GI reason), then one
// report per change (next sequence, data change), addressed by the client id
// the enable carried.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "CControlBlocks.h"
#include "CInternalReports.h"
#include "CNumIdPath.h"
#include "CRegister4Rpts.h"
#include "CSclDevice.h"
#include "SchemaFactory.h"
#include "ServiceTestSupport.h"

using namespace IEC61850;
using namespace ServiceTest;

namespace {

struct SSeen {
    std::string rptId;
    uint16_t seq, subSeq;
    uint8_t more;
    uint32_t count;
    int gi;
    std::vector<uint8_t> reasons;  // of every entry datum
};

class CSink : public IReportProcessing {
public:
    int RptProcess(const tCompressedPath&, General::TAutoPtr<EntryContainer>& report) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        EntryContainer& r = *report;
        CEntryData* first = r.GetReportEntry().GetEntryData(0);
        std::vector<uint8_t> reasons;
        for (uint32_t i = 0; i < r.GetReportEntry().GetEntryDataCount(); ++i)
            reasons.push_back(r.GetReportEntry().GetEntryData(i)->GetReasonCode()->GetValue());
        m_Seen.push_back({r.GetRptID(), r.GetRptSeqInfo()->m_SeqNum, r.GetRptSeqInfo()->m_SubSeqNum,
                          r.GetRptSeqInfo()->m_MoreSegmentsFollow, r.GetReportEntry().GetEntryDataCount(),
                          first != nullptr ? first->GetReasonCode()->IsGi() : -1, reasons});
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seen.size();
    }
    std::mutex m_Mutex;
    std::vector<SSeen> m_Seen;
};

// A device of 40 single-point indications (120 ST attributes) after a data
// object whose ST attributes are of the basic types beyond the plain
// numbers: ObjRef and INT24 have value containers, FLOAT64 and VisString65
// (which the data type tree does not know) none.
std::string ManyIndications()
{
    std::string dos = "<DO name='Odd' type='ODD'/>";
    for (int i = 1; i <= 40; ++i) dos += "<DO name='Ind" + std::to_string(i) + "' type='SPS'/>";
    return "<?xml version='1.0'?><SCL xmlns='http://www.iec.ch/61850/2003/SCL' version='2007'><Header id='t'/>"
           "<IED name='D1'><AccessPoint name='F'><Server><Authentication/><LDevice inst='LD0'>"
           "<LN0 lnClass='LLN0' inst='' lnType='G'/></LDevice></Server></AccessPoint></IED>"
           "<DataTypeTemplates><LNodeType id='G' lnClass='GGIO'>" + dos + "</LNodeType>"
           "<DOType id='SPS' cdc='SPS'><DA name='stVal' bType='BOOLEAN' fc='ST'/>"
           "<DA name='q' bType='Quality' fc='ST'/><DA name='t' bType='Timestamp' fc='ST'/></DOType>"
           "<DOType id='ODD' cdc='SPS'><DA name='ref' bType='ObjRef' fc='ST'/><DA name='wide' bType='FLOAT64' fc='ST'/>"
           "<DA name='i24' bType='INT24' fc='ST'/><DA name='txt' bType='VisString65' fc='ST'/></DOType>"
           "</DataTypeTemplates></SCL>";
}

TEST(InternalReports, GeneralInterrogationInSegmentsThenOneReportPerChange)
{
    Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
    CServiceFixture f;
    CReportReceiver::GetInstance().Attach(f.m_Client);
    ASSERT_TRUE(f.StartBoth());
    ASSERT_TRUE(WaitFor([&] { return f.m_Client.IsConnected(); }));

    MainBoard::CSclDevice device;
    std::string error;
    ASSERT_TRUE(device.LoadText(ManyIndications(), "", error)) << error;
    std::mutex modelLock;
    std::vector<std::string> lines;
    MainBoard::CInternalReports reports(f.m_Server, device, modelLock, [&](const std::string& l) { lines.push_back(l); });

    CSink sink;
    const uint32_t id = CRegister4Rpts::GetInstance().Register(&sink);
    CSetRCBValuesReq enable;
    enable.SetObjectReference(Orvanta::Korvelan::Scl::CNumIdPath("901/2").GetCompressedPath());
    enable.SetRptEna(true);
    enable.SetGI(true);
    enable.SetRptClientId(id);
    Bytes telegram(30, 0);
    const Bytes body = ComlinkTest::Serialise(enable);
    telegram.insert(telegram.end(), body.begin(), body.end());
    std::string name;
    ASSERT_TRUE(reports.OnSetUrcbValues(telegram, name));
    EXPECT_EQ(name, "Rp_Status");

    reports.Poll();
    ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 4; }));
    // 122 data sent in segments of 32: sub-sequence = position of the first
    // datum among those sent (the two without a container leave no gap).
    const SSeen gi[] = {{"Rp_Status", 1, 1, 1, 32, 1, {}}, {"Rp_Status", 1, 33, 1, 32, 1, {}},
                        {"Rp_Status", 1, 65, 1, 32, 1, {}}, {"Rp_Status", 1, 97, 0, 26, 1, {}}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.m_Seen[i].rptId, gi[i].rptId);
        EXPECT_EQ(sink.m_Seen[i].seq, gi[i].seq);
        EXPECT_EQ(sink.m_Seen[i].subSeq, gi[i].subSeq);
        EXPECT_EQ(sink.m_Seen[i].more, gi[i].more);
        EXPECT_EQ(sink.m_Seen[i].count, gi[i].count);
        EXPECT_EQ(sink.m_Seen[i].gi, gi[i].gi);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("122 data in 4 segment(s), 2 without a value container left out"), std::string::npos)
        << lines.back();

    MainBoard::SDataAttribute* ind = device.Find("D1LD0/LLN0.Ind7");
    ASSERT_NE(ind, nullptr);
    ind->value = "true";
    reports.ReportChange(*ind);
    // A measured value belongs to another report, which is not enabled.
    MainBoard::SDataAttribute other = *ind;
    other.fc = "MX";
    reports.ReportChange(other);
    ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 5; }));
    EXPECT_EQ(sink.m_Seen[4].seq, 2);
    EXPECT_EQ(sink.m_Seen[4].count, 1u);
    EXPECT_EQ(sink.m_Seen[4].gi, 0);
    EXPECT_EQ(sink.m_Seen[4].reasons, std::vector<uint8_t>{tTrgOps::kDchg});
    // A quality with its time stamp: one report, the quality as a quality
    // change, the time with it as a data change.
    reports.ReportChanges({device.Find("D1LD0/LLN0.Ind7.q"), device.Find("D1LD0/LLN0.Ind7.t")});
    ASSERT_TRUE(WaitFor([&] { return sink.Count() >= 6; }));
    EXPECT_EQ(sink.m_Seen[5].seq, 3);
    EXPECT_EQ(sink.m_Seen[5].reasons, (std::vector<uint8_t>{tTrgOps::kQchg, tTrgOps::kDchg}));
    EXPECT_FALSE(WaitFor([&] { return sink.Count() >= 7; }, 200));
    CRegister4Rpts::GetInstance().Unregister(id);
    CReportReceiver::GetInstance().Detach(f.m_Client);

    // An enable for a path that is no internal report is refused.
    CSetRCBValuesReq stranger;
    stranger.SetObjectReference(Orvanta::Korvelan::Scl::CNumIdPath("5/5").GetCompressedPath());
    Bytes strangerTelegram(30, 0);
    const Bytes strangerBody = ComlinkTest::Serialise(stranger);
    strangerTelegram.insert(strangerTelegram.end(), strangerBody.begin(), strangerBody.end());
    EXPECT_FALSE(reports.OnSetUrcbValues(strangerTelegram, name));
    EXPECT_FALSE(reports.OnSetUrcbValues(Bytes(12, 0), name));
}

}  // namespace
