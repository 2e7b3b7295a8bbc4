// The report engine against the kit's client over loopback: URCB and BRCB
// enabling, GI, change and integrity reports, segmentation at a small PDU
// size, EntryID resend after reconnecting, the reservation rule, and
// tshark's decoding of the InformationReports on the wire.
#include "WaitFor.h"
#include "CReportWorld.h"
#include "RptTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace MmsReports;
using namespace MmsKit;
using namespace MmsReports::Test;

namespace {

const std::string kU = "LLN0$RP$urcb01$";
const std::string kB = "LLN0$BR$brcb01$";

} // namespace

TEST(MmsReports, UrcbReservationGiChangeAndIntegrityReports)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    ASSERT_NE(world.urcb, nullptr);
    const std::string pcap = "/tmp/mms_reports_urcb_" + std::to_string(::getpid()) + ".pcapng";
    CCapture cap(host, world.Port(), pcap);

    CClient a, b;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(b.Connect(host, world.Port(), MmsReports::Test::TestAddress(2)), 0);
    // A free URCB refuses ordinary attributes until reserved.
    EXPECT_EQ(a.Write(kU + "IntgPd", Mms::SMmsData::Uint(1000)), 3);
    EXPECT_EQ(a.Write(kU + "Resv", Mms::SMmsData::Bool(true)), 0);
    EXPECT_EQ(a.Write(kU + "IntgPd", Mms::SMmsData::Uint(500)), 11);
    EXPECT_EQ(a.Write(kU + "IntgPd", Mms::SMmsData::Uint(1000)), 0);
    EXPECT_EQ(a.Write(kU + "BufTm", Mms::SMmsData::Uint(3600001)), 11);
    EXPECT_EQ(b.Write(kU + "RptID", Mms::SMmsData::Text("other")), 3);
    EXPECT_EQ(b.Write(kU + "Resv", Mms::SMmsData::Bool(true)), 3);
    EXPECT_EQ(a.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 0);
    EXPECT_EQ(a.Write(kU + "RptID", Mms::SMmsData::Text("x")), 2);   // owner, but enabled
    Mms::SMmsData owner, datSet;
    ASSERT_EQ(a.Read(kU + "Owner", owner), 0);
    EXPECT_EQ(owner.bytes, (std::vector<std::uint8_t>{127, static_cast<std::uint8_t>(20 + ::getpid() % 200),
                                                      static_cast<std::uint8_t>((::getpid() / 200) % 250), 1}));
    ASSERT_EQ(a.Read(kU + "DatSet", datSet), 0);
    EXPECT_EQ(datSet.text, "LD0/DS1");

    // GI: every member with reason GI.
    EXPECT_EQ(a.Write(kU + "GI", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(1, 3000));
    const SReport& gi = a.reports[0];
    EXPECT_EQ(gi.rptId, "urcb01");
    EXPECT_EQ(gi.datSet, "LD0/DS1");
    EXPECT_EQ(gi.confRev, 1u);
    EXPECT_EQ(gi.sqNum, 0u);
    EXPECT_FALSE(gi.opt[OPT_ENTRYID]);   // never on an unbuffered block
    EXPECT_EQ(gi.inclusion, std::vector<bool>(4, true));
    EXPECT_EQ(gi.reasons, std::vector<std::uint8_t>(4, RPT_REASON_GI));

    // A change of member 2: only it, with reason dchg and its new value.
    world.ChangeStVal(2, true);
    ASSERT_TRUE(a.WaitReports(2, 3000));
    // The integrity period may put an integrity report first.
    auto change = std::find_if(a.reports.begin() + 1, a.reports.end(),
                               [](const SReport& r) { return !r.reasons.empty() && r.reasons[0] == RPT_REASON_DCHG; });
    if (change == a.reports.end()) {
        ASSERT_TRUE(a.WaitReports(3, 3000));
        change = a.reports.begin() + 2;
    }
    EXPECT_EQ(change->inclusion, (std::vector<bool>{false, false, true, false}));
    ASSERT_EQ(change->values.size(), 1u);
    ASSERT_FALSE(change->values[0].children.empty());
    EXPECT_TRUE(change->values[0].children[0].boolean);
    EXPECT_GT(change->sqNum, 0u);
    // A change whose reason is not in TrgOps (dupd) is dropped.
    std::size_t before = 0;
    {
        std::lock_guard<std::mutex> l(world.m_traceLock);
        before = world.mmsTrace.size();
    }
    world.ChangeStVal(1, true, 0x08);
    {
        // A change-step line: on the MMS trace, not the debug trace.
        std::lock_guard<std::mutex> l(world.m_traceLock);
        EXPECT_NE(std::find(world.mmsTrace.begin() + static_cast<long>(before), world.mmsTrace.end(),
                            "INFO (MMS_REPORTS) - VA change ignored: Reason doesn't match TrgOps"),
                  world.mmsTrace.end());
    }
    // A change that is both a data change and a data update: only the
    // trigger the block enables (dchg) is its reason.
    const std::size_t reportsBefore = a.reports.size();
    world.ChangeStVal(3, true, 0x0A);
    auto both = [&] {
        return std::find_if(a.reports.begin() + static_cast<long>(reportsBefore), a.reports.end(),
                            [](const SReport& r) { return r.inclusion == std::vector<bool>{false, false, false, true}; });
    };
    ASSERT_TRUE(DaruTest::WaitFor([&] { a.WaitReports(a.reports.size() + 1, 50); return both() != a.reports.end(); },
                                  5000));
    EXPECT_EQ(both()->reasons, std::vector<std::uint8_t>{RPT_REASON_DCHG});

    // Integrity reports every IntgPd with every member.
    auto integrity = [&] {
        return std::count_if(a.reports.begin(), a.reports.end(), [](const SReport& r) {
            return r.reasons == std::vector<std::uint8_t>(4, RPT_REASON_INTEGRITY);
        });
    };
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (integrity() < 2 && std::chrono::steady_clock::now() < end) a.WaitReports(a.reports.size() + 1, 200);
    EXPECT_GE(integrity(), 2);
    EXPECT_EQ(b.reports.size(), 0u);
    EXPECT_EQ(a.bad, 0);

    // The owner's association ends: the URCB is free at once.
    ASSERT_EQ(a.Release(), 0);
    EXPECT_EQ(b.Write(kU + "Resv", Mms::SMmsData::Bool(true)), 0);
    ASSERT_EQ(b.Release(), 0);

    std::string marks;
    int n = TsharkReports(cap, pcap, world.Port(), marks);
    if (n < 0) GTEST_SKIP() << "no capture or no tshark here";
    EXPECT_EQ(marks, "");
    EXPECT_GE(n, 4);
    if (!HasFailure()) std::remove(pcap.c_str());
}

TEST(MmsReports, UnbufferedReportIsSegmentedAtASmallPduSize)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    const std::string pcap = "/tmp/mms_reports_seg_" + std::to_string(::getpid()) + ".pcapng";
    CCapture cap(host, world.Port(), pcap);
    // 600 bytes: 266 for the values after the report overhead, one member a segment.
    CClient a(600);
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(a.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_EQ(a.Write(kU + "GI", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(4, 3000));
    for (std::size_t i = 0; i < 4; ++i) {
        const SReport& r = a.reports[i];
        EXPECT_TRUE(r.segmented);
        EXPECT_EQ(r.subSeqNum, i);
        EXPECT_EQ(r.more, i < 3);
        EXPECT_EQ(r.sqNum, a.reports[0].sqNum);
        std::vector<bool> only(4, false);
        only[i] = true;
        EXPECT_EQ(r.inclusion, only);
    }
    // Not segmented when it fits: a single change.
    world.ChangeStVal(0, true);
    ASSERT_TRUE(a.WaitReports(5, 3000));
    EXPECT_FALSE(a.reports[4].segmented);
    EXPECT_EQ(a.reports[4].sqNum, a.reports[0].sqNum + 1);
    ASSERT_EQ(a.Release(), 0);
    std::string marks;
    int n = TsharkReports(cap, pcap, world.Port(), marks);
    if (n < 0) GTEST_SKIP() << "no capture or no tshark here";
    EXPECT_EQ(marks, "");
    EXPECT_EQ(n, 5);
    if (!HasFailure()) std::remove(pcap.c_str());
}

TEST(MmsReports, BrcbResendsFromEntryIdAfterReconnectAndKeepsItsReservationForTheOwnerAddress)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    ASSERT_NE(world.brcb, nullptr);
    const std::string pcap = "/tmp/mms_reports_brcb_" + std::to_string(::getpid()) + ".pcapng";
    CCapture cap(host, world.Port(), pcap);

    std::vector<std::uint8_t> lastId;
    {
        CClient a;
        ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
        ASSERT_EQ(a.Write(kB + "PurgeBuf", Mms::SMmsData::Bool(true)), 0);
        ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
        ASSERT_EQ(a.Write(kB + "GI", Mms::SMmsData::Bool(true)), 0);
        ASSERT_TRUE(a.WaitReports(1, 3000));
        world.ChangeStVal(0, true);
        ASSERT_TRUE(a.WaitReports(2, 3000));
        EXPECT_EQ(a.reports[0].reasons, std::vector<std::uint8_t>(4, RPT_REASON_GI));
        EXPECT_EQ(a.reports[1].reasons, std::vector<std::uint8_t>{RPT_REASON_DCHG});
        ASSERT_EQ(a.reports[1].entryId.size(), 8u);
        EXPECT_NE(a.reports[0].entryId, a.reports[1].entryId);
        // EntryID bytes 0-1: the block's SqNum + 1 when the entry was built.
        EXPECT_EQ(a.reports[1].entryId[1], 2);
        lastId = a.reports[1].entryId;
        Mms::SMmsData resv;
        ASSERT_EQ(a.Read(kB + "ResvTms", resv), 0);
        EXPECT_EQ(resv.integer, 60);
        ASSERT_EQ(a.Release(), 0);
    }
    // While nobody is connected the block keeps collecting.
    world.ChangeStVal(1, true);
    world.ChangeStVal(2, true);

    // During ResvTms the block belongs to the owner's address only.
    CClient other;
    ASSERT_EQ(other.Connect(host, world.Port(), MmsReports::Test::TestAddress(2)), 0);
    EXPECT_EQ(other.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 3);
    Mms::SMmsData zeroId;
    zeroId.kind = Mms::DataKind::OctetString;
    zeroId.bytes.assign(8, 0);
    EXPECT_EQ(other.Write(kB + "EntryID", zeroId), 3);
    EXPECT_EQ(other.Write(kB + "PurgeBuf", Mms::SMmsData::Bool(true)), 3);

    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    Mms::SMmsData id;
    id.kind = Mms::DataKind::OctetString;
    id.bytes = lastId;
    EXPECT_EQ(a.Write(kB + "EntryID", id), 0);
    EXPECT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    // The two entries after lastId, one every 500 ms, in order.
    ASSERT_TRUE(a.WaitReports(2, 4000));
    EXPECT_EQ(a.reports[0].inclusion, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(a.reports[1].inclusion, (std::vector<bool>{false, false, true, false}));
    EXPECT_FALSE(a.reports[0].bufOvfl);
    EXPECT_EQ(a.reports[0].sqNum, 0u);
    EXPECT_EQ(a.reports[1].sqNum, 1u);
    EXPECT_FALSE(a.WaitReports(3, 700));
    // The other association still may not take the block.
    EXPECT_EQ(other.Write(kB + "RptEna", Mms::SMmsData::Bool(false)), 3);

    // An EntryID that is no longer in the ring: refused, the oldest entry
    // goes next with BufOvfl.
    EXPECT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(false)), 0);
    std::vector<std::uint8_t> gone(8, 0xEE);
    id.bytes = gone;
    EXPECT_NE(a.Write(kB + "EntryID", id), 0);
    a.reports.clear();
    EXPECT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(1, 3000));
    EXPECT_TRUE(a.reports[0].bufOvfl);
    EXPECT_EQ(a.reports[0].reasons, std::vector<std::uint8_t>(4, RPT_REASON_GI));
    ASSERT_TRUE(a.WaitReports(2, 3000));
    EXPECT_FALSE(a.reports[1].bufOvfl);
    // Changes lost before they reached the block: the entry of the change
    // after the loss says so, not an entry queued before it.
    const std::size_t sentBefore = a.reports.size();
    world.Sync([] { MmsReports::mvl61850_brcb_changes_lost(); });
    world.ChangeStVal(3, true);
    auto afterLoss = [&] {
        return std::find_if(a.reports.begin() + static_cast<long>(sentBefore), a.reports.end(),
                            [](const SReport& r) { return r.inclusion == std::vector<bool>{false, false, false, true}; });
    };
    ASSERT_TRUE(DaruTest::WaitFor([&] { a.WaitReports(a.reports.size() + 1, 50); return afterLoss() != a.reports.end(); },
                                  5000));
    EXPECT_TRUE(afterLoss()->bufOvfl);
    for (auto r = a.reports.begin() + static_cast<long>(sentBefore); r != afterLoss(); ++r) EXPECT_FALSE(r->bufOvfl);
    ASSERT_EQ(a.Release(), 0);
    ASSERT_EQ(other.Release(), 0);

    std::string marks;
    int n = TsharkReports(cap, pcap, world.Port(), marks);
    if (n < 0) GTEST_SKIP() << "no capture or no tshark here";
    EXPECT_EQ(marks, "");
    EXPECT_GE(n, 6);
    if (!HasFailure()) std::remove(pcap.c_str());
}

TEST(MmsReports, ReservationEndsAfterResvTmsAndThenAnyAddressMayTakeTheBrcb)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    {
        CClient a;
        ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
        ASSERT_EQ(a.Write(kB + "ResvTms", Mms::SMmsData::Int(1)), 0);
        EXPECT_EQ(a.Write(kB + "ResvTms", Mms::SMmsData::Int(-1)), 11);
        ASSERT_EQ(a.Release(), 0);
    }
    CClient other;
    ASSERT_EQ(other.Connect(host, world.Port(), MmsReports::Test::TestAddress(2)), 0);
    EXPECT_EQ(other.Write(kB + "RptID", Mms::SMmsData::Text("mine")), 3);
    // The reservation timer frees the block after 1 s without a report.
    int rc = -1;
    DaruTest::WaitFor([&] { return (rc = other.Write(kB + "RptID", Mms::SMmsData::Text("mine"))) == 0; }, 5000, 50);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(other.reports.size(), 0u);
    Mms::SMmsData owner;
    ASSERT_EQ(other.Read(kB + "Owner", owner), 0);
    EXPECT_EQ(owner.bytes.back(), 2);
    ASSERT_EQ(other.Release(), 0);
}

// Engine rules that need no client: run on the world's service thread.
TEST(MmsReports, CreationLimitsRingOverflowAndGiEntryReplacement)
{
    MmsReports::Test::CReportWorld world(MmsReports::Test::TestAddress(3), 3600001, 500);
    world.Sync([&] {
        ASSERT_NE(world.urcb, nullptr);
        EXPECT_EQ(world.urcb->A().BufTm, 3600000u);
        EXPECT_EQ(world.urcb->A().IntgPd, 1000u);
        EXPECT_EQ(world.urcb->A().TrgOps & 0x80, 0);
        // 1 % of the buffered-report memory, less the ring's bookkeeping.
        EXPECT_EQ(world.brcb->buf.ring.Capacity(), 10485u - 44u);
        // Shares above 100 % in sum: not created.
        RptCtrl* big = mvl61850_rcb_create("LD0/LLN0$BR$brcb01", nullptr, world.FindVar("LLN0"), RCB_TYPE_IEC_BRCB, 1,
                                           "big", world.brcb->dsNvl, world.brcb->A().OptFlds, 0, 0x44, 0, 1,
                                           nullptr, 99.5f);
        ASSERT_NE(big, nullptr);
        EXPECT_NE(mvl61850_rcb_init(big), 0);
        EXPECT_EQ(world.errors.back(), "2791 MMS: Report creation failed: Sum of BRCB entry memory exceeds 100%");
        // Seven instances sharing the remaining 99 % as 32-bit floats sum to a
        // little over 100: not refused for rounding. Past that, refused. (They
        // stand for the instances of one block; the model has one element.)
        const std::size_t errorsBefore = world.errors.size();
        for (int n = 0; n < 7; ++n) {
            RptCtrl* share = mvl61850_rcb_create("LD0/LLN0$BR$brcb01", nullptr, world.FindVar("LLN0"), RCB_TYPE_IEC_BRCB, 1,
                                                 "share", world.brcb->dsNvl, world.brcb->A().OptFlds, 0, 0x44, 0, 1,
                                                 nullptr, 99.0f / 7.0f);
            ASSERT_NE(share, nullptr);
            EXPECT_EQ(mvl61850_rcb_init(share), 0) << "instance " << n + 1;
        }
        EXPECT_EQ(world.errors.size(), errorsBefore);
        RptCtrl* over = mvl61850_rcb_create("LD0/LLN0$BR$brcb01", nullptr, world.FindVar("LLN0"), RCB_TYPE_IEC_BRCB, 1,
                                            "over", world.brcb->dsNvl, world.brcb->A().OptFlds, 0, 0x44, 0, 1,
                                            nullptr, 0.01f);
        ASSERT_NE(over, nullptr);
        EXPECT_NE(mvl61850_rcb_init(over), 0);
        EXPECT_EQ(mvl61850_rpt_find_by_name("LD0/LLN0$BR$brcb01"), world.brcb);
    });
    // BufTm is long and integrity on: lower both so that every change is
    // its own entry and nothing else is queued.
    world.Sync([&] {
        world.brcb->A().BufTm = 0;
        world.brcb->A().IntgPd = 0;
        world.brcb->Timer(RPT_TIMER_INTEGRITY)->Stop();
    });
    // The disabled BRCB collects; a GI entry replaces the GI entry before it.
    world.Sync([&] { mvlu_gi_start(world.brcb); mvlu_gi_start(world.brcb); });
    world.Sync([&] {
        EXPECT_EQ(world.brcb->buf.ring.Count(), 1u);
        EXPECT_EQ(world.brcb->buf.nextToSend, 1u);
        EXPECT_EQ(world.brcb->buf.BufOvfl, 0);
    });
    for (int i = 0; i < 120; ++i) world.ChangeStVal(static_cast<std::size_t>(i % 4), (i / 4) % 2 == 0);
    world.Sync([&] {
        const BufCtrl& b = world.brcb->buf;
        // Each change entry: 38 + 13 * 4 + 17 bytes and its length word.
        EXPECT_EQ(b.ring.Count(), b.ring.Capacity() / (38 + 52 + 17 + 4));
        EXPECT_EQ(b.BufOvfl, 1);   // the oldest unsent entry was dropped
        EXPECT_EQ(b.nextToSend, 1u);
    });
}

TEST(MmsReports, ControlObjectReferenceByScope)
{
    struct SCase {
        MmsKit::SObjectName object;
        std::string name;
        int rc;
        std::string text;
    };
    const SCase cases[] = {
        {{MmsKit::Scope::Vmd, "", "X"}, "CSWI1$CO$Pos", 0, "/CSWI1$CO$Pos"},
        {{MmsKit::Scope::Domain, "LD0", "X"}, "CSWI1$CO$Pos", 0, "LD0/CSWI1$CO$Pos"},
        {{MmsKit::Scope::Association, "", "X"}, "CSWI1", 0, "@/CSWI1"},
        {{MmsKit::Scope::Domain, "LD0", "X"}, std::string(125, 'a'), 0, "LD0/" + std::string(125, 'a')},
        {{MmsKit::Scope::Domain, "LD0", "X"}, std::string(126, 'a'), 1, ""},
    };
    for (const SCase& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(mvl61850_ctl_objref_build(c.object, c.name.c_str(), out), c.rc) << c.name;
        EXPECT_EQ(out, c.text);
    }
}

TEST(MmsReports, BufTmCollectsChangesAndASecondChangeOfAnElementSendsTheOlderValueFirst)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host, 400);
    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(a.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 0);
    // Two members within BufTm: one report with both.
    world.ChangeStVal(0, true);
    world.ChangeStVal(3, true);
    ASSERT_TRUE(a.WaitReports(1, 3000));
    EXPECT_EQ(a.reports[0].inclusion, (std::vector<bool>{true, false, false, true}));
    // The same element twice: the pending report goes out with the first
    // value, the second value follows after BufTm.
    world.ChangeStVal(1, true);
    world.ChangeStVal(1, false);
    ASSERT_TRUE(a.WaitReports(3, 3000));
    ASSERT_EQ(a.reports[1].values.size(), 1u);
    EXPECT_TRUE(a.reports[1].values[0].children[0].boolean);
    ASSERT_EQ(a.reports[2].values.size(), 1u);
    EXPECT_FALSE(a.reports[2].values[0].children[0].boolean);
    ASSERT_EQ(a.Release(), 0);
}

// Changes lost before they reached the block (reports of the main board
// dropped or not applied): the changes waiting for BufTm came before the
// loss and go into an entry of their own; the first entry after the loss
// carries BufOvfl, also when it is sent again after an EntryID write, and
// hands it on when a GI entry replaces it unsent.
TEST(MmsReports, AChangeLossIsFlaggedOnTheFirstEntryAfterIt)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host, 400);
    world.ChangeStVal(0, true);  // waits for BufTm
    world.Sync([] { MmsReports::mvl61850_brcb_changes_lost(); });
    world.ChangeStVal(0, false);
    world.ChangeStVal(0, true);  // the same element again: the entry before goes at once
    world.Sync([&] { EXPECT_EQ(world.brcb->buf.ring.Count(), 2u); });
    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(3, 3000));
    const std::vector<bool> values{true, false, true}, flags{false, true, false};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(a.reports[i].values.size(), 1u);
        EXPECT_EQ(a.reports[i].values[0].children[0].boolean, values[i]) << "entry " << i;
        EXPECT_EQ(a.reports[i].bufOvfl, flags[i]) << "entry " << i;
    }
    // Sent again from the oldest entry: the same flags.
    ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(false)), 0);
    Mms::SMmsData zeroId;
    zeroId.kind = Mms::DataKind::OctetString;
    zeroId.bytes.assign(8, 0);
    ASSERT_EQ(a.Write(kB + "EntryID", zeroId), 0);
    ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(6, 3000));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a.reports[3 + i].bufOvfl, flags[i]) << "entry " << i;
    ASSERT_EQ(a.Release(), 0);

    // A loss, then a GI entry, replaced unsent by the next GI entry: that
    // one is the first after the loss.
    world.Sync([&] {
        world.brcb->A().BufTm = 0;
        mvlu_gi_start(world.brcb);
        MmsReports::mvl61850_brcb_changes_lost();
        mvlu_gi_start(world.brcb);
        mvlu_gi_start(world.brcb);
    });
    CClient b;
    ASSERT_EQ(b.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(b.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(b.WaitReports(4, 3000));
    EXPECT_FALSE(b.WaitReports(5, 700));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(b.reports[i].bufOvfl, flags[i]) << "entry " << i;
    EXPECT_EQ(b.reports[3].reasons, std::vector<std::uint8_t>(4, RPT_REASON_GI));
    EXPECT_TRUE(b.reports[3].bufOvfl);
    ASSERT_EQ(b.Release(), 0);
}

TEST(MmsReports, ABrcbEnabledWhileAChangeWaitsForItsBufTmSendsItWhenBufTmEnds)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host, 1000);
    // Collected while disabled; the client enables before BufTm has run out.
    world.ChangeStVal(2, true);
    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    ASSERT_TRUE(a.WaitReports(1, 3000));
    EXPECT_EQ(a.reports[0].inclusion, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(a.reports[0].reasons, std::vector<std::uint8_t>{RPT_REASON_DCHG});
    ASSERT_EQ(a.Release(), 0);
}

TEST(MmsReports, MaxOutReportsPacesTheResendOfABrcb)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    for (int i = 0; i < 5; ++i) world.ChangeStVal(static_cast<std::size_t>(i % 4), i % 2 == 0);
    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    EXPECT_EQ(a.Write(kB + "MaxOutReports", Mms::SMmsData::Uint(11)), 11);
    EXPECT_EQ(a.Write(kB + "MaxOutReports", Mms::SMmsData::Uint(3)), 3);   // only the owner
    ASSERT_EQ(a.Write(kB + "ResvTms", Mms::SMmsData::Int(60)), 0);
    ASSERT_EQ(a.Write(kB + "MaxOutReports", Mms::SMmsData::Uint(3)), 0);
    ASSERT_EQ(a.Write(kB + "RptEna", Mms::SMmsData::Bool(true)), 0);
    // Three reports at once, then none until MaxOutReports is written again.
    ASSERT_TRUE(a.WaitReports(3, 3000));
    EXPECT_FALSE(a.WaitReports(4, 800));
    ASSERT_EQ(a.Write(kB + "MaxOutReports", Mms::SMmsData::Uint(10)), 0);
    ASSERT_TRUE(a.WaitReports(5, 3000));
    Mms::SMmsData v;
    ASSERT_EQ(a.Write(kB + "MaxOutReports", Mms::SMmsData::Uint(1)), 0);
    ASSERT_EQ(a.Read(kB + "MaxOutReports", v), 0);
    EXPECT_EQ(v.unsignedValue, 1u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(a.reports[i].sqNum, i);
    ASSERT_EQ(a.Release(), 0);
}

TEST(MmsReports, DatSetWritesAndConfRev)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    CClient a;
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    ASSERT_EQ(a.Write(kU + "Resv", Mms::SMmsData::Bool(true)), 0);
    auto confRev = [&] {
        Mms::SMmsData v;
        return a.Read(kU + "ConfRev", v) == 0 ? static_cast<long>(v.unsignedValue) : -1L;
    };
    struct SCase {
        const char* text;
        int rc;
        long confRev;
    };
    const SCase cases[] = {
        {"LD0/DS1", 0, 1},    // the text it already has: nothing changes
        {"LD0/NONE", 11, 1},  // no such list
        {"LD0/", 11, 1},      // no item name
        {"@DS1", 11, 1},      // no association-scope list of that name
        {"", 0, 2},           // freed
        {"LD0/DS1", 0, 3},    // bound again
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(a.Write(kU + "DatSet", Mms::SMmsData::Text(c.text)), c.rc) << c.text;
        EXPECT_EQ(confRev(), c.confRev) << c.text;
    }
    // Successful changes reach the diagnosis.
    world.Sync([&] { EXPECT_EQ(world.diagCodes, (std::vector<int>{3, 3})); });
    EXPECT_EQ(a.Write(kU + "OptFlds", Mms::SMmsData::Bits({0x40, 0x00}, 10)), 0);
    EXPECT_EQ(a.Write(kU + "TrgOps", Mms::SMmsData::Bits({0x44}, 6)), 0);
    world.Sync([&] {
        EXPECT_EQ(world.diagCodes, (std::vector<int>{3, 3, 4, 6}));
        EXPECT_EQ(RptBitsText(world.urcb->A().OptFlds, 10), "0100000000");
        EXPECT_EQ(RptBitsText(&world.urcb->A().TrgOps, 6), "010001");
    });
    // A data set is needed to enable.
    ASSERT_EQ(a.Write(kU + "DatSet", Mms::SMmsData::Text("")), 0);
    EXPECT_EQ(a.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 8);
    ASSERT_EQ(a.Release(), 0);
}

TEST(MmsReports, UrcbReservedByConfigurationServesOnlyTheConfiguredClient)
{
    const std::string host = MmsReports::Test::TestAddress(1);
    MmsReports::Test::CReportWorld world(host);
    world.Sync([&] {
        RcbAttrs& a = world.urcb->A();
        a.reservedByConfig = 1;
        a.Resv = 1;
        a.ResvTms = -1;
        a.Owner = MmsReports::Test::TestAddress(1);
    });
    CClient other, a;
    ASSERT_EQ(other.Connect(host, world.Port(), MmsReports::Test::TestAddress(2)), 0);
    ASSERT_EQ(a.Connect(host, world.Port(), MmsReports::Test::TestAddress(1)), 0);
    EXPECT_EQ(other.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 3);
    EXPECT_EQ(other.Write(kU + "IntgPd", Mms::SMmsData::Uint(2000)), 3);
    EXPECT_EQ(a.Write(kU + "Resv", Mms::SMmsData::Bool(false)), 11);
    EXPECT_EQ(a.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 0);
    EXPECT_EQ(other.Write(kU + "RptEna", Mms::SMmsData::Bool(false)), 3);
    ASSERT_EQ(a.Release(), 0);
    // The configured client's address stays as Owner; the block stays its own.
    world.Sync([&] {
        EXPECT_EQ(world.urcb->A().Owner, MmsReports::Test::TestAddress(1));
        EXPECT_EQ(world.urcb->A().RptEna, 0);
    });
    EXPECT_EQ(other.Write(kU + "RptEna", Mms::SMmsData::Bool(true)), 3);
    ASSERT_EQ(other.Release(), 0);
}

// EntryIDs are SqNum + 1, day and millisecond: changes queued in one
// millisecond while SqNum stays (no client), and again after the clock stepped
// back into a millisecond the ring already holds, each get their own id; the
// layout stays (the first entry of a millisecond is SqNum + 1, day, ms).
TEST(MmsReports, EntriesOfOneMillisecondAndAfterAClockStepBackGetUniqueEntryIds)
{
    MmsReports::Test::CReportWorld world(MmsReports::Test::TestAddress(4));
    std::uint32_t ms = 500;
    world.Sync([&] {
        world.brcb->A().BufTm = 0;
        world.brcb->A().IntgPd = 0;
        world.brcb->Timer(RPT_TIMER_INTEGRITY)->Stop();
        RptEnv().utcNow = [&ms](std::int64_t& s, std::uint32_t& out) {
            s = 1767000000;
            out = ms;
        };
    });
    for (int i = 0; i < 12; ++i) world.ChangeStVal(static_cast<std::size_t>(i % 4), (i / 4) % 2 == 0);
    world.Sync([&] { ms = 499; });
    world.ChangeStVal(0, true);
    world.Sync([&] { ms = 500; });
    for (int i = 0; i < 3; ++i) world.ChangeStVal(1, i % 2 == 0);
    world.Sync([&] {
        // Each id as a big-endian number: bytes 0-1 the first two, 4-7 the ms.
        std::vector<std::uint64_t> ids;
        world.brcb->buf.ring.ForEach([&](std::span<const std::uint8_t> e) {
            std::uint64_t id = 0;
            for (std::size_t k = 0; k < 8; ++k) id = id << 8 | e[k];
            ids.push_back(id);
        });
        ASSERT_EQ(ids.size(), 16u);
        std::vector<std::uint64_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an EntryID repeats";
        const std::uint64_t sq = static_cast<std::uint16_t>(world.brcb->A().SqNum + 1);
        auto prefix = [](std::uint64_t id) { return id >> 48; };
        // 33600500 ms of the day (09:20:00.500) in bytes 4-7; the entry of
        // 499 ms starts again at SqNum + 1.
        EXPECT_EQ(ids[0] & 0xFFFFFFFFu, 0x0200B3F4u);
        EXPECT_EQ(prefix(ids[0]), sq);
        EXPECT_EQ(prefix(ids[1]), sq + 1);
        EXPECT_EQ(prefix(ids[12]), sq);
        EXPECT_EQ(ids[12] & 0xFFFFFFFFu, 0x0200B3F3u);
    });
}
