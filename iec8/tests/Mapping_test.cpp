// Value conversion into the MMS variable memory and the internal reports'
// start chain with its sequence checks.
#include <gtest/gtest.h>

#include "CallErrorLines.h"

#include <array>
#include <cstring>
#include <vector>

#include "CMmsReportSlots.h"
#include "CStringIdConverter.h"
#include "CNumIdPath.h"
#include "InProcessHost.h"
#include "Iec8ParDbImage.h"
#include "MmsValueConvert.h"

using namespace MMS;
using namespace FirmwareBase;

namespace {

// A cursor on one basic value held by the test.
struct SValue {
    template <typename T>
    SValue(std::uint32_t type, T value) : bytes(sizeof(T) < 4 ? 4 : ((sizeof(T) + 3) & ~std::size_t{3}), 0)
    {
        std::memcpy(bytes.data(), &value, sizeof(T));
        Host::BindInProcess();
        EXPECT_EQ(cursor.InitByRef(SDTT_ElementRef{bytes.data(), static_cast<std::uint32_t>(sizeof(T)), type, 0}), 0);
    }
    alignas(8) std::vector<std::uint8_t> bytes;
    CDTT_Access cursor;
};

MmsKit::SRuntimeElement Leaf(MmsKit::RtTag tag, std::int32_t size, const SParDbRtRef* ref = nullptr)
{
    MmsKit::SRuntimeElement e;
    e.tag = tag;
    e.dataSize = e.dataSpan = size;
    e.rtRef = ref;
    return e;
}

int Convert(SValue& v, std::uint8_t* memory, const MmsKit::SRuntimeElement& e, std::uint8_t& reason,
            std::uint32_t edition = 2, std::uint8_t entryReason = 0)
{
    SConvertContext c;
    c.edition = edition;
    return MmsConvertValue(v.cursor, memory, e, entryReason, reason, c);
}

}  // namespace

TEST(ConvertValue, EnumOutsideTheByteRangeIsAChangeOnlyWhenTheStoredByteDiffers)
{
    std::uint8_t memory[4] = {};
    const auto e = Leaf(MmsKit::RtTag::Integer, 1);
    std::uint8_t reason = 0;
    SValue v200(DTT_ENUM, std::int32_t{200});
    EXPECT_EQ(Convert(v200, memory, e, reason), 1);
    EXPECT_EQ(memory[0], 200);
    SValue again(DTT_ENUM, std::int32_t{200});
    EXPECT_EQ(Convert(again, memory, e, reason), 0);
    SValue other(DTT_ENUM, std::int32_t{5});
    EXPECT_EQ(Convert(other, memory, e, reason), 1);
    EXPECT_EQ(memory[0], 5);
}

TEST(ConvertValue, ObjectReferenceIsBoundedByTheElementAndLeavesNoOldCharacters)
{
    Host::BindInProcess();
    Orvanta::Korvelan::Scl::CNumIdPath longPath("1/2/3/4");
    const auto packed = longPath.GetCompressedPath();
    ASSERT_GT(packed.GetLength(), 0u);
    CDTT_ObjRefValue ref;
    ASSERT_EQ(ref.Set(packed), 0);
    // An edition-1 reference element: 66 bytes, guarded by sentinels.
    std::vector<std::uint8_t> memory(66 + 8, 0xEE);
    std::memset(memory.data(), 'x', 65);
    memory[65] = 0;
    const auto e = Leaf(MmsKit::RtTag::VisibleString, 66);
    std::uint8_t reason = 0;
    std::array<std::uint8_t, 32> raw;
    std::memcpy(raw.data(), ref.GetRaw(), raw.size());
    SValue v(DTT_OBJREF, raw);
    SConvertContext c;
    c.objRefText = [](const Orvanta::Korvelan::Scl::tCompressedPath&, std::string& text) {
        text.assign(200, 'R');  // longer than any element
        return true;
    };
    EXPECT_EQ(MmsConvertValue(v.cursor, memory.data(), e, 0, reason, c), 1);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(memory.data())), 65u);
    for (std::size_t i = 66; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xEE) << i;
    // A shorter text leaves nothing of the longer one.
    c.objRefText = [](const Orvanta::Korvelan::Scl::tCompressedPath&, std::string& text) {
        text = "LD/LLN0.Mod";
        return true;
    };
    SValue shorter(DTT_OBJREF, raw);
    EXPECT_EQ(MmsConvertValue(shorter.cursor, memory.data(), e, 0, reason, c), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(memory.data()), "LD/LLN0.Mod");
    for (std::size_t i = 12; i < 66; ++i) EXPECT_EQ(memory[i], 0) << i;
}

TEST(ConvertValue, BasicTypesQualityAndTime)
{
    std::uint8_t reason = 0;
    {
        std::uint8_t m[4] = {};
        SValue v(DTT_BOOLEAN, true);
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::Boolean, 1), reason), 1);
        EXPECT_EQ(m[0], 1);
    }
    {
        std::uint8_t m[4] = {};
        SValue v(DTT_INT64, std::int64_t{-5});
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::Integer, 4), reason), 1);
        std::uint32_t stored = 0;
        std::memcpy(&stored, m, 4);
        EXPECT_EQ(stored, 0x80000000u | (static_cast<std::uint32_t>(-5) & 0x7FFFFFFFu));
    }
    {
        std::uint8_t m[4] = {};
        SValue v(DTT_FLOAT32, 2.5f);
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::FloatingPoint, 4), reason), 1);
        SValue same(DTT_FLOAT32, 2.5f);
        EXPECT_EQ(Convert(same, m, Leaf(MmsKit::RtTag::FloatingPoint, 4), reason), 0);
    }
    {
        // Validity good with bit 2 set is written invalid; the word in bit-string order.
        std::uint8_t m[4] = {};
        SValue v(DTT_QUALITY, std::uint16_t{0x0004});
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::BitString, 4), reason), 1);
        std::int16_t length = 0;
        std::memcpy(&length, m, 2);
        EXPECT_EQ(length, 13);
        EXPECT_EQ(m[2], 0x40);
        EXPECT_EQ(m[3], 0x04);
    }
    {
        // Edition 1: accuracy 20 is written as 10, the top three bits kept.
        std::uint8_t m[12] = {};
        const std::uint64_t t = (std::uint64_t{1700000000} << 32) | (0x123456u << 8) | 0x80u | 20u;
        SValue v(DTT_TIMESTAMP, t);
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::UtcTime, 12), reason, 1), 1);
        std::uint32_t w[3];
        std::memcpy(w, m, 12);
        EXPECT_EQ(w[0], 1700000000u);
        EXPECT_EQ(w[1], 0x123456u);
        EXPECT_EQ(w[2], 0x8Au);
    }
    {
        std::uint8_t m[4] = {};
        SValue a(DTT_INT16, std::int16_t{-2});
        EXPECT_EQ(Convert(a, m, Leaf(MmsKit::RtTag::Integer, 2), reason), 1);
        std::int16_t stored = 0;
        std::memcpy(&stored, m, 2);
        EXPECT_EQ(stored, -2);
        SValue b(DTT_INT8U, std::uint8_t{250});
        EXPECT_EQ(Convert(b, m, Leaf(MmsKit::RtTag::Unsigned, 1), reason), 1);
        EXPECT_EQ(m[0], 250);
    }
    {
        // An element too small for the form is left alone.
        std::uint8_t m[2] = {7, 7};
        SValue v(DTT_INT32, std::int32_t{1});
        EXPECT_EQ(Convert(v, m, Leaf(MmsKit::RtTag::Integer, 2), reason), 0);
        EXPECT_EQ(m[0], 7);
    }
}

TEST(ConvertValue, ReasonsFollowTheElementsTriggerOptions)
{
    SParDbRtRef dchg;
    dchg.trgOps = 0x02;
    SParDbRtRef dupd;
    dupd.trgOps = 0x08;
    std::uint8_t m[4] = {};
    std::uint8_t reason = 0;
    SValue a(DTT_INT32, std::int32_t{3});
    EXPECT_EQ(Convert(a, m, Leaf(MmsKit::RtTag::Integer, 4, &dchg), reason), 1);
    EXPECT_EQ(reason, 0x02);
    // Unchanged, but the data's reason has dupd: reported with dupd.
    reason = 0;
    SValue b(DTT_INT32, std::int32_t{3});
    EXPECT_EQ(Convert(b, m, Leaf(MmsKit::RtTag::Integer, 4, &dupd), reason, 2, 0x08), 1);
    EXPECT_EQ(reason, 0x08);
    reason = 0;
    SValue c(DTT_INT32, std::int32_t{3});
    EXPECT_EQ(Convert(c, m, Leaf(MmsKit::RtTag::Integer, 4, &dchg), reason), 0);
    EXPECT_EQ(reason, 0);
}

namespace {

class CFakeEnabler : public IReportEnabler {
public:
    bool EnableReportWithGi(const SReportSlot& slot) override
    {
        enabled.push_back(slot.name);
        if (failures > 0) {
            --failures;
            return false;
        }
        return true;
    }
    bool StartGi(const SReportSlot& slot) override
    {
        gis.push_back(slot.name);
        return true;
    }
    int failures = 0;
    std::vector<std::string> enabled, gis;
};

TAppSettings SixReports(const char* replaceStatus = nullptr)
{
    TAppSettings s = {{0, "accessPointName", "", "J"}};
    for (const char* n : {"Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"})
        s.push_back({3, replaceStatus != nullptr && std::strcmp(n, "Rp_Status") == 0 ? replaceStatus : n,
                     std::string("CTRL/LLN0.") + n, ""});
    return s;
}

SReportSequence Gi(std::uint16_t seq, std::uint16_t sub, std::uint8_t more, std::uint32_t n = 2)
{
    return {seq, sub, more, true, false, n};
}

// Ends the first GI of every slot in turn; answers the number of completions seen.
void EndEveryFirstGi(CMmsReportSlots& slots, std::uint64_t now)
{
    for (int i = 0; i < slots.GetCount(); ++i)
        if (slots.GetSlot(i).inGi == 1) slots.Accept(i, Gi(1, 1, 0), now);
}

}  // namespace

TEST(ReportSlots, ChainEnablesInOrderAndCompletesTheFirstGiOnce)
{
    CFakeEnabler enabler;
    CMmsReportSlots slots(enabler);
    int completions = 0;
    slots.SetFirstGiHandler([&] { ++completions; });
    ASSERT_EQ(slots.Configure(SixReports()), 6);
    slots.Start(0);
    ASSERT_EQ(enabler.enabled.size(), 1u);
    // A segmented GI: 3 data, then 2 data with SubSeqNum 4.
    EXPECT_EQ(slots.Accept(0, Gi(1, 1, 1, 3), 0), EReportVerdict::Apply);
    EXPECT_EQ(enabler.enabled.size(), 1u);
    EXPECT_EQ(slots.Accept(0, Gi(1, 4, 0, 2), 0), EReportVerdict::Apply);
    EXPECT_EQ(enabler.enabled.size(), 2u);
    for (int i = 1; i < 6; ++i) slots.Accept(i, Gi(1, 1, 0), 0);
    EXPECT_EQ(enabler.enabled.size(), 6u);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(slots.IsFirstGiDone());
    // A later GI does not signal again.
    slots.Accept(5, Gi(2, 1, 0), 0);
    EXPECT_EQ(completions, 1);
}

TEST(ReportSlots, FailedEnableIsRetriedWithADoublingBackOff)
{
    CFakeEnabler enabler;
    enabler.failures = 3;
    CMmsReportSlots slots(enabler);
    int completions = 0;
    slots.SetFirstGiHandler([&] { ++completions; });
    slots.Configure(SixReports());
    slots.Start(1000);
    EXPECT_EQ(slots.GetSlot(0).retryAtMs, 2000u);
    slots.Service(1999);
    EXPECT_EQ(enabler.enabled.size(), 1u);
    slots.Service(2000);  // second failure: 2000 ms
    EXPECT_EQ(slots.GetSlot(0).retryAtMs, 4000u);
    slots.Service(4000);  // third failure: 4000 ms
    EXPECT_EQ(slots.GetSlot(0).retryAtMs, 8000u);
    slots.Service(8000);
    EXPECT_EQ(enabler.enabled.size(), 4u);
    EXPECT_EQ(slots.GetSlot(0).inGi, 1);
    EXPECT_EQ(slots.GetSlot(0).retryAtMs, 0u);
    std::uint64_t now = 8000;
    for (int round = 0; round < 6; ++round) EndEveryFirstGi(slots, ++now);
    EXPECT_EQ(completions, 1);

    // The back-off stops growing at its limit.
    CFakeEnabler stubborn;
    stubborn.failures = 1000;
    CMmsReportSlots s2(stubborn);
    s2.Configure(SixReports());
    std::uint64_t t = 0;
    s2.Start(t);
    for (int i = 0; i < 20; ++i) {
        t = s2.GetSlot(0).retryAtMs;
        s2.Service(t);
    }
    EXPECT_EQ(s2.GetSlot(0).backoffMs, CMmsReportSlots::kMaxRetryMs);
}

TEST(ReportSlots, AnUnknownReportNameIsReportedAndSkipped)
{
    CFakeEnabler enabler;
    CMmsReportSlots slots(enabler);
    int completions = 0;
    slots.SetFirstGiHandler([&] { ++completions; });
    slots.Configure(SixReports("Rp_Unknown"));
    slots.Start(0);
    slots.Accept(0, Gi(1, 1, 0), 0);
    // Rp_Unknown is never enabled; Rp_Config follows Rp_Measurement.
    ASSERT_EQ(enabler.enabled.size(), 2u);
    EXPECT_EQ(enabler.enabled[1], "Rp_Config");
    for (int round = 0; round < 6; ++round) EndEveryFirstGi(slots, 0);
    EXPECT_EQ(completions, 1);
    for (const std::string& n : enabler.enabled) EXPECT_NE(n, "Rp_Unknown");
}

TEST(ReportSlots, SequenceErrorsRequestAGiAndSkipUntilItsFirstSegment)
{
    CFakeEnabler enabler;
    CMmsReportSlots slots(enabler);
    slots.Configure(SixReports());
    slots.Start(0);
    slots.Accept(0, Gi(1, 1, 0), 0);
    SReportSequence r{2, 0, 0, false, false, 1};
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Apply);
    r.seqNum = 4;  // 3 missing
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Resync);
    ASSERT_EQ(enabler.gis.size(), 1u);
    EXPECT_EQ(slots.Accept(0, Gi(9, 2, 0), 0), EReportVerdict::Skip);
    EXPECT_EQ(slots.Accept(0, Gi(9, 1, 0), 0), EReportVerdict::Apply);
    r.seqNum = 10;
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Apply);
    // SeqNum wraps after 65535.
    r.seqNum = 65535;
    slots.Accept(0, r, 0);
    slots.Accept(0, Gi(65535, 1, 0), 0);
    r.seqNum = 0;
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Apply);
    // A lost report asks for a GI.
    slots.MarkLost(0);
    slots.RequestGiForLost();
    EXPECT_EQ(enabler.gis.size(), 3u);
    EXPECT_EQ(slots.GetSlot(0).lost, 0);
    EXPECT_EQ(slots.Accept(9, r, 0), EReportVerdict::Unknown);
}

using MMS::Testing::CErrorLines;

TEST(ReportSlots, AGiThatKeepsFailingIsAskedAgainAfterABackOffAndReportedOnce)
{
    // A main board whose GI always has the same gap in its segments.
    CFakeEnabler enabler;
    CMmsReportSlots slots(enabler);
    slots.Configure(SixReports());
    CErrorLines errors;
    slots.Start(0);
    auto failingGi = [&](std::uint64_t now) {
        EXPECT_EQ(slots.Accept(0, Gi(slots.GetSlot(0).lastSequence + 1u, 1, 1, 32), now), EReportVerdict::Apply);
        return slots.Accept(0, Gi(slots.GetSlot(0).lastSequence, 38, 0, 3), now);
    };
    // The first failure asks for the GI at once.
    EXPECT_EQ(failingGi(0), EReportVerdict::Resync);
    EXPECT_EQ(enabler.gis.size(), 1u);
    // Its GI fails too: no request now, one report with the cause.
    EXPECT_EQ(failingGi(0), EReportVerdict::Resync);
    EXPECT_EQ(enabler.gis.size(), 1u);
    EXPECT_EQ(errors.Count("general interrogation of Rp_Measurement keeps failing (SubSequence # out of order: "
                           "expected 33, received 38)"),
              1);
    // Reports meanwhile are skipped; the GI comes after 1 s, then 2 s, 4 s ...
    EXPECT_EQ(slots.Accept(0, {7, 0, 0, false, false, 1}, 500), EReportVerdict::Skip);
    slots.Service(999);
    EXPECT_EQ(enabler.gis.size(), 1u);
    std::uint64_t now = 1000;
    std::uint32_t backoff = CMmsReportSlots::kFirstRetryMs;
    for (int round = 0; round < 10; ++round) {
        slots.Service(now);
        ASSERT_EQ(enabler.gis.size(), 2u + round);
        EXPECT_EQ(failingGi(now), EReportVerdict::Resync);
        backoff = std::min(backoff * 2, CMmsReportSlots::kMaxRetryMs);
        EXPECT_EQ(slots.GetSlot(0).giRetryAtMs, now + backoff);
        slots.Service(now + backoff - 1);
        ASSERT_EQ(enabler.gis.size(), 2u + round);
        now += backoff;
    }
    EXPECT_EQ(slots.GetSlot(0).giBackoffMs, CMmsReportSlots::kMaxRetryMs);
    EXPECT_EQ(errors.Count("keeps failing"), 1);
    // A GI that completes ends the streak: the chain goes on, and a later
    // error asks for a GI at once again.
    slots.Service(now);
    EXPECT_EQ(slots.Accept(0, Gi(slots.GetSlot(0).lastSequence + 1u, 1, 0, 2), now), EReportVerdict::Apply);
    EXPECT_EQ(slots.GetSlot(0).giFailures, 0u);
    EXPECT_EQ(enabler.enabled.size(), 2u);
    const std::size_t before = enabler.gis.size();
    EXPECT_EQ(slots.Accept(0, {static_cast<std::uint16_t>(slots.GetSlot(0).lastSequence + 5u), 0, 0, false, false, 1},
                           now),
              EReportVerdict::Resync);
    EXPECT_EQ(enabler.gis.size(), before + 1);
}

// The ComLink came back: the reports that were enabled, and the one whose
// first GI was under way, are enabled again with their GIs; the others
// wait for the chain. A failed enable is tried again after the back-off.
TEST(ReportSlots, RelinkEnablesTheEnabledReportsAgainAndSkipsUntilTheirGi)
{
    CFakeEnabler enabler;
    CMmsReportSlots slots(enabler);
    slots.Configure(SixReports());
    slots.Start(0);
    slots.Accept(0, Gi(1, 1, 0), 0);  // Rp_Measurement done, Rp_Status enabled and in its first GI
    SReportSequence r{2, 0, 0, false, false, 1};
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Apply);
    enabler.enabled.clear();
    enabler.failures = 1;  // Rp_Measurement's enable fails once
    slots.Relink(100);
    EXPECT_EQ(enabler.enabled, (std::vector<std::string>{"Rp_Measurement", "Rp_Status"}));
    EXPECT_EQ(slots.GetSlot(0).relinkDue, 1);
    EXPECT_EQ(slots.GetSlot(1).waitingForGi, 1);
    slots.Service(100 + CMmsReportSlots::kFirstRetryMs);
    EXPECT_EQ(enabler.enabled.size(), 3u);
    EXPECT_EQ(slots.GetSlot(0).relinkDue, 0);
    // The new main board counts from 1 again: skipped until the GI's first segment.
    r.seqNum = 1;
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Skip);
    EXPECT_EQ(slots.Accept(0, Gi(2, 1, 0), 0), EReportVerdict::Apply);
    r.seqNum = 3;
    EXPECT_EQ(slots.Accept(0, r, 0), EReportVerdict::Apply);
    // Rp_Status's first GI ends and the chain goes on.
    EXPECT_EQ(slots.Accept(1, Gi(1, 1, 0), 0), EReportVerdict::Apply);
    EXPECT_EQ(enabler.enabled.back(), "Rp_Config");
}
