#include "Initiate.h"
#include "MmsData.h"
#include "MmsPdu.h"

#include <gtest/gtest.h>

using namespace MmsKit;
using namespace MmsKit::Mms;

namespace {

template <typename F>
std::vector<std::uint8_t> Encode(F&& f)
{
    std::vector<std::uint8_t> v;
    EXPECT_EQ(EncodeToVector(v, f), BerStatus::Ok);
    return v;
}

} // namespace

TEST(MmsPdu, InitiateResponseCarriesTheAnnouncedParametersBitExact)
{
    SInitiateParams p;   // defaults: 65536, 5, 5, 5, version 1, F1 00, EE 1C ...
    std::vector<std::uint8_t> v = Encode([&](CBerWriter& w) { EncodeInitiateResponse(w, p); });
    const std::vector<std::uint8_t> expected = {
        0xA9, 0x26, 0x80, 0x03, 0x01, 0x00, 0x00, 0x81, 0x01, 0x05, 0x82, 0x01, 0x05, 0x83, 0x01, 0x05,
        0xA4, 0x16, 0x80, 0x01, 0x01, 0x81, 0x03, 0x05, 0xF1, 0x00, 0x82, 0x0C, 0x03, 0xEE, 0x1C, 0x00,
        0x00, 0x04, 0x00, 0x00, 0x00, 0x59, 0xE5, 0x18};
    EXPECT_EQ(v, expected);
    SMmsPdu pdu;
    ASSERT_EQ(DecodePdu(v, pdu), BerStatus::Ok);
    EXPECT_EQ(pdu.kind, PduKind::InitiateResponse);
    SInitiateParams back;
    ASSERT_EQ(DecodeInitiate(pdu.body, back), BerStatus::Ok);
    EXPECT_EQ(back.servicesSupported, p.servicesSupported);
    EXPECT_EQ(back.localDetail, 65536);
}

TEST(MmsPdu, NegotiationTakesTheSmallerLimits)
{
    SInitiateParams req, own;
    req.localDetail = 16000;
    req.maxServOutstandingCalled = 10;
    req.hasNestingLevel = false;
    SInitiateParams r = NegotiateInitiate(req, own);
    EXPECT_EQ(r.localDetail, 16000);
    EXPECT_EQ(r.maxServOutstandingCalled, 5);
    EXPECT_EQ(r.nestingLevel, 5);
}

TEST(MmsPdu, ErrorRejectCancelAndConcludeRoundTrip)
{
    SMmsPdu p;
    auto err = Encode([](CBerWriter& w) { EncodeConfirmedError(w, 77, {ErrorClass::kFile, 7, "no such file"}); });
    ASSERT_EQ(DecodePdu(err, p), BerStatus::Ok);
    EXPECT_EQ(p.kind, PduKind::ConfirmedError);
    EXPECT_EQ(p.invokeId, 77u);
    EXPECT_EQ(p.error.errorClass, ErrorClass::kFile);
    EXPECT_EQ(p.error.code, 7);
    EXPECT_EQ(p.error.description, "no such file");

    auto rej = Encode([](CBerWriter& w) {
        EncodeReject(w, 9u, RejectKind::kConfirmedRequest, RejectCode::kUnrecognizedService);
    });
    ASSERT_EQ(DecodePdu(rej, p), BerStatus::Ok);
    EXPECT_EQ(p.kind, PduKind::Reject);
    EXPECT_TRUE(p.hasInvokeId);
    EXPECT_EQ(p.rejectKind, RejectKind::kConfirmedRequest);
    EXPECT_EQ(p.rejectCode, RejectCode::kUnrecognizedService);

    ASSERT_EQ(DecodePdu(Encode([](CBerWriter& w) { EncodeCancelRequest(w, 300); }), p), BerStatus::Ok);
    EXPECT_EQ(p.kind, PduKind::CancelRequest);
    EXPECT_EQ(p.invokeId, 300u);
    ASSERT_EQ(DecodePdu(Encode([](CBerWriter& w) { EncodeConcludeRequest(w); }), p), BerStatus::Ok);
    EXPECT_EQ(p.kind, PduKind::ConcludeRequest);
    ASSERT_EQ(DecodePdu(Encode([](CBerWriter& w) { EncodeConcludeError(w, {ErrorClass::kConclude, 1, {}}); }), p),
              BerStatus::Ok);
    EXPECT_EQ(p.error.errorClass, ErrorClass::kConclude);
}

TEST(MmsPdu, RejectsMalformedOuterStructure)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool hasInvokeId;
    } cases[] = {
        {{}, false},
        {{0xA0, 0x03, 0x02, 0x01, 0x05, 0x00}, false},          // trailing byte after the PDU
        {{0xAE, 0x00}, false},                                  // tag 14: no such PDU
        {{0x8B, 0x01, 0x00}, false},                            // conclude request is NULL
        {{0xA0, 0x03, 0x02, 0x01, 0x05}, true},                 // confirmed request without service
        {{0xA0, 0x06, 0x02, 0x01, 0x05, 0x1A, 0x01, 0x41}, true}, // universal tag as the service
        {{0xA0, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, false},          // length far beyond the bytes
    };
    for (const Case& c : cases) {
        SMmsPdu p;
        EXPECT_NE(DecodePdu(c.bytes, p), BerStatus::Ok);
        EXPECT_EQ(p.hasInvokeId, c.hasInvokeId);
    }
}

TEST(MmsValueTree, EveryKindRoundTrips)
{
    SMmsData octets;
    octets.kind = DataKind::OctetString;
    octets.bytes = {1, 2, 3};
    SMmsData utc;
    utc.kind = DataKind::UtcTime;
    utc.utc = {1700000000, 0x800000, 0x0A};
    SMmsData btime;
    btime.kind = DataKind::BinaryTime;
    btime.binaryTime = {1234, true, 14000};
    SMmsData mstr;
    mstr.kind = DataKind::MmsString;
    mstr.text = "\xC3\xA4";
    SMmsData dbl = SMmsData::Float(0);
    dbl.real = 1e300;
    dbl.isDouble = true;
    SMmsData all = SMmsData::Struct({SMmsData::Bool(true), SMmsData::Int(-1234567), SMmsData::Uint(4000000000u),
                                     SMmsData::Float(0.25f), dbl, SMmsData::Text("abc"),
                                     SMmsData::Bits({0x42, 0x00}, 13), octets, utc, btime, mstr});
    SMmsData arr;
    arr.kind = DataKind::Array;
    arr.children = {all, all};
    auto v = Encode([&](CBerWriter& w) { EncodeData(w, arr); });
    CBerReader r(v);
    SMmsData back;
    ASSERT_EQ(DecodeData(r, back), BerStatus::Ok);
    EXPECT_TRUE(back == arr);
    EXPECT_EQ(FormatData(back.children[0].children[6]), "bits(13):4200");
}

TEST(MmsValueTree, NestingBeyondTheLimitIsRefused)
{
    std::vector<std::uint8_t> v = {0x83, 0x01, 0x01};
    for (std::size_t i = 0; i < kMaxDataNesting + 1; ++i) {
        v.insert(v.begin(), static_cast<std::uint8_t>(v.size()));
        v.insert(v.begin(), 0xA2);
    }
    CBerReader r(v);
    SMmsData d;
    EXPECT_NE(DecodeData(r, d), BerStatus::Ok);
}
