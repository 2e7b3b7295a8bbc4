#include "Cotp.h"
#include "IsoLink.h"
#include "Tpkt.h"

#include <gtest/gtest.h>

using namespace MmsKit;
using namespace MmsKit::Iso;

namespace {
const std::uint8_t kInitiate[] = {0xA8, 0x03, 0x80, 0x01, 0x05};
}

TEST(IsoLink, ConnectRequestCarriesSelectorsTitlesContextsAndInitiate)
{
    IsoAddress local, remote;
    local.ae.apTitle = {0x29, 0x01, 0x87, 0x67, 0x01};
    local.ae.aeQualifier = 12;
    remote.psel = {0, 0, 0, 2};
    std::vector<std::uint8_t> tsdu;
    ASSERT_EQ(WrapConnectRequest(local, remote, kInitiate, tsdu), 0);
    IsoIndication ind;
    ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok) << ind.why;
    EXPECT_EQ(ind.event, IsoEvent::ConnectRequest);
    EXPECT_EQ(ind.session.calledSsel, remote.ssel);
    EXPECT_EQ(ind.pres.calledSel, remote.psel);
    EXPECT_TRUE(ind.acse.mmsContext);
    EXPECT_EQ(ind.acse.calling.apTitle, local.ae.apTitle);
    EXPECT_EQ(ind.acse.calling.aeQualifier, 12);
    EXPECT_EQ(std::vector<std::uint8_t>(ind.mms.begin(), ind.mms.end()),
              std::vector<std::uint8_t>(std::begin(kInitiate), std::end(kInitiate)));
    IsoContexts ctx = NegotiateContexts(ind.pres);
    EXPECT_EQ(ctx.acse, kAcseContextId);
    EXPECT_EQ(ctx.mms, kMmsContextId);
    EXPECT_EQ(ctx.results, (std::vector<int>{kPresAcceptance, kPresAcceptance}));
}

TEST(IsoLink, AcceptRejectAndReleaseAreTold)
{
    IsoAddress local;
    IsoContexts ctx{1, 3, {0, 0}};
    struct Case {
        int (*wrap)(const IsoAddress&, const IsoContexts&, Bytes, std::vector<std::uint8_t>&);
        IsoEvent event;
    } cases[] = {{WrapConnectAccept, IsoEvent::ConnectAccept}, {WrapConnectReject, IsoEvent::ConnectReject}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> tsdu;
        ASSERT_EQ(c.wrap(local, ctx, Bytes(kInitiate), tsdu), 0);
        IsoIndication ind;
        ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok) << ind.why;
        EXPECT_EQ(ind.event, c.event);
        EXPECT_EQ(ind.mms.size(), sizeof kInitiate);
    }
    std::vector<std::uint8_t> tsdu;
    IsoIndication ind;
    ASSERT_EQ(WrapReleaseRequest(1, tsdu), 0);
    ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok);
    EXPECT_EQ(ind.event, IsoEvent::ReleaseRequest);
    EXPECT_EQ(ind.acse.kind, AcseKind::Rlrq);
    ASSERT_EQ(WrapReleaseResponse(1, tsdu), 0);
    ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok);
    EXPECT_EQ(ind.event, IsoEvent::ReleaseResponse);
    ASSERT_EQ(WrapUserAbort(1, tsdu), 0);
    ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok);
    EXPECT_EQ(ind.event, IsoEvent::Abort);
    EXPECT_EQ(ind.acse.kind, AcseKind::Abrt);
    ASSERT_EQ(WrapSessionRefuse(kSessionRefuseCongestion, tsdu), 0);
    ASSERT_EQ(UnwrapTsdu(tsdu, ind), IsoStatus::Ok);
    EXPECT_EQ(ind.event, IsoEvent::ConnectReject);
}

TEST(IsoLink, ForeignAbstractSyntaxIsRejectedPerContext)
{
    PresPdu cp;
    cp.contexts.push_back({1, {std::begin(kOidAcse), std::end(kOidAcse)}, true});
    cp.contexts.push_back({5, {0x2B, 0x06}, true});                               // unknown syntax
    cp.contexts.push_back({3, {std::begin(kOidMms), std::end(kOidMms)}, false});  // no BER offered
    IsoContexts ctx = NegotiateContexts(cp);
    EXPECT_EQ(ctx.acse, 1);
    EXPECT_EQ(ctx.mms, 0);
    EXPECT_EQ(ctx.results, (std::vector<int>{0, kPresProviderRejection, kPresProviderRejection}));
}

TEST(IsoLink, BrokenUpperLayersAreNamed)
{
    std::vector<std::uint8_t> tsdu;
    ASSERT_EQ(WrapData(3, kInitiate, tsdu), 0);
    struct Case {
        std::size_t cut;      // keep this many bytes
        IsoStatus status;
    } cases[] = {{1, IsoStatus::BadSession}, {6, IsoStatus::BadPresentation}, {tsdu.size() - 1, IsoStatus::BadPresentation}};
    for (const Case& c : cases) {
        IsoIndication ind;
        EXPECT_EQ(UnwrapTsdu(Bytes(tsdu.data(), c.cut), ind), c.status);
        EXPECT_FALSE(ind.why.empty());
    }
}

TEST(IsoLink, SegmentsATsduAtTheNegotiatedSizeAndReassemblesIt)
{
    std::vector<std::uint8_t> tsdu(2500);
    for (std::size_t i = 0; i < tsdu.size(); ++i) tsdu[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> stream;
    SegmentTsdu(tsdu, 1024, stream);
    CTpktFramer framer;
    ASSERT_TRUE(framer.Feed(stream));
    CCotpReassembly r(8192);
    std::vector<std::uint8_t> tpkt;
    int count = 0;
    CCotpReassembly::Result last = CCotpReassembly::Result::More;
    while (framer.Next(tpkt) == TpktStatus::Ok) {
        ++count;
        EXPECT_LE(tpkt.size(), 1024u + kTpktHeaderSize);
        CotpPdu pdu;
        ASSERT_EQ(DecodeCotp(Bytes(tpkt).subspan(kTpktHeaderSize), pdu), CotpStatus::Ok);
        last = r.Add(pdu.userData, pdu.eot);
    }
    EXPECT_EQ(count, 3);
    ASSERT_EQ(last, CCotpReassembly::Result::Complete);
    EXPECT_EQ(r.Tsdu(), tsdu);
}
