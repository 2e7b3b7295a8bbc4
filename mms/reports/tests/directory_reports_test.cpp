// Reports of the sample device's directory end to end: the MMS server
// ("tIEC8") loads the IEC8ParDB file of the sample SCL, creates its URCBs
// and BRCBs, runs the start chain against the main board's ACSI server over
// the ComLink, and the kit's client enables a URCB and a BRCB, gets GI and
// integrity reports of both, a change report of both when the main board
// reports a change, disconnects, and after reconnecting gets the buffered
// entries that follow an EntryID. tshark decodes the capture without a mark. The GoCBs carry
// their configured values.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "CDirectoryWorld.h"
#include "RptTestClient.h"

using namespace MMS;
using namespace ServiceTest;
using namespace MmsReports::Test;
using MmsReports::RPT_REASON_DCHG;
using MmsReports::RPT_REASON_GI;
using MmsReports::RPT_REASON_INTEGRITY;

namespace {

const std::string kBr = "LLN0$BR$brcbEv02$";
const std::string kRp = "LLN0$RP$urcbMx01$";
// DS_Events: PTOC1 Str, PTOC1 Op, XCBR1 Pos.stVal, GGIO1 Ind1.
constexpr std::size_t kMembers = 4, kInd1 = 3;

class DirectoryReports : public ::testing::Test, public CDirectoryWorld {
protected:
    void SetUp() override
    {
        std::string failed;
        ASSERT_TRUE(Start(failed)) << failed;
    }
    void CheckGoCbValues();
};

// The value of Ind1 in a report of DS_Events (its stVal).
bool Ind1Value(const SReport& r)
{
    return !r.values.empty() && !r.values.back().children.empty() && r.values.back().children[0].boolean;
}

bool AllReasons(const SReport& r, std::uint8_t reason)
{
    return r.reasons == std::vector<std::uint8_t>(kMembers, reason);
}

}  // namespace

TEST_F(DirectoryReports, UrcbAndBrcbOfTheDirectoryReportGiIntegrityChangesAndResendFromEntryId)
{
    const std::string pcap = "/tmp/mms_directory_reports_" + std::to_string(::getpid()) + ".pcapng";
    CheckGoCbValues();
    CCapture cap(m_host, m_port, pcap);
    std::vector<std::uint8_t> lastId;
    {
        CClient a;
        a.domain = "PR1PROT";
        ASSERT_EQ(a.Connect(m_host, m_port, Bind(1)), 0);
        // The blocks carry what the SCL configured.
        Mms::SMmsData v;
        ASSERT_EQ(a.Read(kBr + "RptID", v), 0);
        EXPECT_EQ(v.text, "PR1/Events");
        ASSERT_EQ(a.Read(kBr + "DatSet", v), 0);
        EXPECT_EQ(v.text, "PR1PROT/LLN0$DS_Events");
        ASSERT_EQ(a.Read(kBr + "IntgPd", v), 0);
        EXPECT_EQ(v.unsignedValue, 10000u);
        ASSERT_EQ(a.Read(kRp + "DatSet", v), 0);
        EXPECT_EQ(v.text, "PR1PROT/LLN0$DS_Meas");
        ASSERT_EQ(a.Read(kRp + "ConfRev", v), 0);
        EXPECT_EQ(v.unsignedValue, 2u);

        // A data set with a member the mapping cannot report (FC CO) is
        // refused (hardware-fault) and leaves the block without one.
        const Mms::SDefineNvlRequest mixed{{Mms::Scope::Domain, "PR1PROT", "LLN0$Mixed"},
                                           {{{Mms::Scope::Domain, "PR1PROT", "GGIO1$ST$Ind1"}, {}},
                                            {{Mms::Scope::Domain, "PR1PROT", "XCBR1$CO$Pos"}, {}}}};
        ASSERT_EQ(a.Kit().DefineNamedVariableList(mixed), 0) << a.Kit().LastError();
        const std::string rp2 = "LLN0$RP$urcbMx02$";
        ASSERT_EQ(a.Write(rp2 + "Resv", Mms::SMmsData::Bool(true)), 0);
        EXPECT_EQ(a.Write(rp2 + "DatSet", Mms::SMmsData::Text("PR1PROT/LLN0$Mixed")), 1);
        ASSERT_EQ(a.Read(rp2 + "DatSet", v), 0);
        EXPECT_EQ(v.text, "");
        EXPECT_EQ(a.Write(rp2 + "RptEna", Mms::SMmsData::Bool(true)), 8);

        // BRCB: integrity every second, then enabled; GI.
        ASSERT_EQ(a.Write(kBr + "TrgOps", Mms::SMmsData::Bits({0x6C}, 6)), 0);   // dchg, qchg, integrity, GI
        ASSERT_EQ(a.Write(kBr + "IntgPd", Mms::SMmsData::Uint(1000)), 0);
        ASSERT_EQ(a.Write(kBr + "RptEna", Mms::SMmsData::Bool(true)), 0);
        ASSERT_EQ(a.Write(kBr + "GI", Mms::SMmsData::Bool(true)), 0);
        ASSERT_TRUE(WaitFor([&] {
            a.WaitReports(a.reports.size() + 1, 50);
            return std::any_of(a.reports.begin(), a.reports.end(),
                               [](const SReport& r) { return AllReasons(r, RPT_REASON_GI); });
        }, 5000));
        const SReport gi = *std::find_if(a.reports.begin(), a.reports.end(),
                                         [](const SReport& r) { return AllReasons(r, RPT_REASON_GI); });
        EXPECT_EQ(gi.rptId, "PR1/Events");
        EXPECT_EQ(gi.datSet, "PR1PROT/LLN0$DS_Events");
        EXPECT_EQ(gi.inclusion, std::vector<bool>(kMembers, true));
        EXPECT_TRUE(Ind1Value(gi));   // what the first GI wrote
        EXPECT_EQ(gi.entryId.size(), 8u);
        ASSERT_TRUE(WaitFor([&] {
            a.WaitReports(a.reports.size() + 1, 50);
            return std::any_of(a.reports.begin(), a.reports.end(),
                               [](const SReport& r) { return AllReasons(r, RPT_REASON_INTEGRITY); });
        }, 5000));

        // URCB: reserved, given DS_Events in place of DS_Meas, enabled.
        ASSERT_EQ(a.Write(kRp + "Resv", Mms::SMmsData::Bool(true)), 0);
        ASSERT_EQ(a.Write(kRp + "DatSet", Mms::SMmsData::Text("PR1PROT/LLN0$DS_Events")), 0);
        ASSERT_EQ(a.Read(kRp + "ConfRev", v), 0);
        EXPECT_EQ(v.unsignedValue, 3u);
        ASSERT_EQ(a.Write(kRp + "IntgPd", Mms::SMmsData::Uint(1000)), 0);
        ASSERT_EQ(a.Write(kRp + "OptFlds", Mms::SMmsData::Bits({0x78, 0x00}, 10)), 0);   // SqNum, time, reason, data set
        ASSERT_EQ(a.Write(kRp + "RptEna", Mms::SMmsData::Bool(true)), 0);
        ASSERT_EQ(a.Write(kRp + "GI", Mms::SMmsData::Bool(true)), 0);
        auto rp = [&](std::uint8_t reason) {
            return std::count_if(a.reports.begin(), a.reports.end(), [&](const SReport& r) {
                return r.rptId == "PR1/Meas" && !r.reasons.empty() && r.reasons.back() == reason;
            });
        };
        ASSERT_TRUE(WaitFor([&] { a.WaitReports(a.reports.size() + 1, 50); return rp(RPT_REASON_GI) == 1; }, 5000));

        // A change at the main board reaches both blocks as a data change
        // of Ind1 alone.
        ASSERT_TRUE(ChangeInd1(false));
        auto change = [&](const char* rptId) {
            return std::find_if(a.reports.begin(), a.reports.end(), [&](const SReport& r) {
                return r.rptId == rptId && r.reasons == std::vector<std::uint8_t>{RPT_REASON_DCHG};
            });
        };
        ASSERT_TRUE(WaitFor([&] {
            a.WaitReports(a.reports.size() + 1, 50);
            return change("PR1/Events") != a.reports.end() && change("PR1/Meas") != a.reports.end();
        }, 5000));
        for (const char* id : {"PR1/Events", "PR1/Meas"}) {
            const SReport& r = *change(id);
            std::vector<bool> only(kMembers, false);
            only[kInd1] = true;
            EXPECT_EQ(r.inclusion, only) << id;
            EXPECT_FALSE(Ind1Value(r)) << id;
        }
        // The URCB's integrity reports: every member, with the value now.
        ASSERT_TRUE(WaitFor([&] {
            a.WaitReports(a.reports.size() + 1, 50);
            return std::any_of(a.reports.begin(), a.reports.end(), [](const SReport& r) {
                return r.rptId == "PR1/Meas" && AllReasons(r, RPT_REASON_INTEGRITY) && !Ind1Value(r);
            });
        }, 5000));

        // Integrity off (the ring is purged by the write), then one change
        // whose EntryID the client keeps.
        ASSERT_EQ(a.Write(kBr + "RptEna", Mms::SMmsData::Bool(false)), 0);
        ASSERT_EQ(a.Write(kBr + "IntgPd", Mms::SMmsData::Uint(0)), 0);
        ASSERT_EQ(a.Write(kBr + "RptEna", Mms::SMmsData::Bool(true)), 0);
        const std::size_t before = a.reports.size();
        ASSERT_TRUE(ChangeInd1(true));
        ASSERT_TRUE(WaitFor([&] {
            a.WaitReports(a.reports.size() + 1, 50);
            return std::any_of(a.reports.begin() + static_cast<long>(before), a.reports.end(),
                               [](const SReport& r) { return r.rptId == "PR1/Events"; });
        }, 5000));
        const SReport& kept = *std::find_if(a.reports.begin() + static_cast<long>(before), a.reports.end(),
                                            [](const SReport& r) { return r.rptId == "PR1/Events"; });
        EXPECT_TRUE(Ind1Value(kept));
        lastId = kept.entryId;
        ASSERT_EQ(lastId.size(), 8u);
        EXPECT_EQ(a.bad, 0);
        ASSERT_EQ(a.Release(), 0);
    }

    // While the client is away the BRCB keeps collecting.
    ASSERT_TRUE(ChangeInd1(false));
    ASSERT_TRUE(WaitFor([&] { return m_app->Mapping().QueuedCount() == 0; }));
    ASSERT_TRUE(ChangeInd1(true));

    CClient b;
    b.domain = "PR1PROT";
    ASSERT_EQ(b.Connect(m_host, m_port, Bind(1)), 0);
    Mms::SMmsData id;
    id.kind = Mms::DataKind::OctetString;
    id.bytes = lastId;
    // The URCB was freed with the association; the BRCB is kept for the
    // owner's address.
    Mms::SMmsData resv;
    ASSERT_EQ(b.Read(kRp + "Resv", resv), 0);
    EXPECT_FALSE(resv.boolean);
    ASSERT_TRUE(WaitFor([&] {
        Mms::SMmsData count;
        return b.Read(kBr + "RptEna", count) == 0 && !count.boolean;
    }));
    EXPECT_EQ(b.Write(kBr + "EntryID", id), 0);
    EXPECT_EQ(b.Write(kBr + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(b.WaitReports(2, 5000));
    EXPECT_FALSE(Ind1Value(b.reports[0]));
    EXPECT_TRUE(Ind1Value(b.reports[1]));
    for (const SReport& r : b.reports) {
        EXPECT_EQ(r.rptId, "PR1/Events");
        EXPECT_EQ(r.reasons, std::vector<std::uint8_t>{RPT_REASON_DCHG});
        EXPECT_FALSE(r.bufOvfl);
        EXPECT_NE(r.entryId, lastId);
    }
    EXPECT_FALSE(b.WaitReports(3, 700));
    EXPECT_EQ(b.bad, 0);
    ASSERT_EQ(b.Release(), 0);

    std::string marks;
    const int n = TsharkReports(cap, pcap, m_port, marks);
    if (n < 0) GTEST_SKIP() << "no capture or no tshark here";
    EXPECT_EQ(marks, "");
    EXPECT_GE(n, 8);
    if (!HasFailure()) std::remove(pcap.c_str());
}

// The GoCB values the directory carries, written at the start before any
// client: read from the variables.
void DirectoryReports::CheckGoCbValues()
{
    MmsKit::CVmd& vmd = m_app->Vmd();
    const MmsKit::SDomain* prot = vmd.FindDomain("PR1PROT");
    ASSERT_NE(prot, nullptr);
    MmsKit::SSubVariable gocb;
    ASSERT_EQ(vmd.FindSubVariable(MmsKit::Scope::Domain, prot, "LLN0$GO$gcbTrip", gocb), 0);
    auto at = [&](const MmsKit::SSubVariable& sub, const char* path) -> const std::uint8_t* {
        std::size_t index = 0;
        if (MmsKit::FindComponent(sub.variable->type, sub.element, path, index) != 0) return nullptr;
        return sub.variable->data + sub.variable->type[index].dataOffset;
    };
    auto u = [&](const MmsKit::SSubVariable& sub, const char* path, std::size_t n) {
        std::uint32_t v = 0;
        if (const std::uint8_t* p = at(sub, path)) std::memcpy(&v, p, n);
        return v;
    };
    ASSERT_NE(at(gocb, "GoID"), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(at(gocb, "GoID")), "PR1_TRIP");
    EXPECT_STREQ(reinterpret_cast<const char*>(at(gocb, "DatSet")), "PR1PROT/LLN0$DS_Trip");
    EXPECT_EQ(u(gocb, "ConfRev", 4), 1u);
    EXPECT_EQ(u(gocb, "NdsCom", 1), 0u);
    EXPECT_EQ(u(gocb, "DstAddress$APPID", 2), 0x3001u);
    EXPECT_EQ(u(gocb, "DstAddress$VID", 2), 5u);
    EXPECT_EQ(u(gocb, "DstAddress$PRIORITY", 1), 4u);
    const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
    ASSERT_NE(at(gocb, "DstAddress$Addr"), nullptr);
    EXPECT_EQ(std::memcmp(at(gocb, "DstAddress$Addr"), mac, 6), 0);
    const auto& goCbs = m_app->Directory().ParDb().GetImage().goCbs;
    const auto own = std::find_if(goCbs.begin(), goCbs.end(), [](const SParDbGoCb& g) { return g.subscription == 0; });
    ASSERT_NE(own, goCbs.end());
    MmsKit::SSubVariable ext;
    ASSERT_EQ(vmd.FindSubVariable(MmsKit::Scope::Vmd, nullptr, own->extensionName.value_or(""), ext), 0);
    EXPECT_EQ(u(ext, "Mintime", 4), 4u);
    EXPECT_EQ(u(ext, "Maxtime", 4), 2000u);
}
