#include "Services.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace MmsKit;
using namespace MmsKit::Mms;

namespace {

// Encodes a request inside a confirmed request PDU and decodes the PDU.
template <typename F>
SMmsPdu AsRequest(std::vector<std::uint8_t>& storage, F&& body)
{
    EXPECT_EQ(EncodeToVector(storage, [&](CBerWriter& w) { EncodeConfirmedRequest(w, 5, body); }), BerStatus::Ok);
    SMmsPdu p;
    EXPECT_EQ(DecodePdu(storage, p), BerStatus::Ok);
    return p;
}
template <typename F>
SMmsPdu AsResponse(std::vector<std::uint8_t>& storage, F&& body)
{
    EXPECT_EQ(EncodeToVector(storage, [&](CBerWriter& w) { EncodeConfirmedResponse(w, 5, body); }), BerStatus::Ok);
    SMmsPdu p;
    EXPECT_EQ(DecodePdu(storage, p), BerStatus::Ok);
    return p;
}

} // namespace

TEST(MmsServices, ReadWithAlternateAccessAndListNameRoundTrips)
{
    SReadRequest req;
    SVariableRef ref{{Scope::Domain, "LD0", "GGIO1$MX"}, {{false, "AnIn", 0}, {true, "", 3}, {false, "mag", 0}}};
    req.access.variables = {ref, {{Scope::Vmd, "", "Temperature"}, {}}, {{Scope::Aa, "", "x"}, {}}};
    std::vector<std::uint8_t> s;
    SMmsPdu p = AsRequest(s, [&](CBerWriter& w) { EncodeReadRequest(w, req); });
    EXPECT_EQ(p.service, Service::kRead);
    SReadRequest back;
    ASSERT_EQ(DecodeReadRequest(p, back), BerStatus::Ok);
    ASSERT_EQ(back.access.variables.size(), 3u);
    EXPECT_EQ(back.access.variables[0], ref);
    EXPECT_EQ(back.access.variables[2].name.scope, Scope::Aa);

    SReadRequest byList;
    byList.access.isListName = true;
    byList.access.listName = {Scope::Domain, "LD0", "DS1"};
    p = AsRequest(s, [&](CBerWriter& w) { EncodeReadRequest(w, byList); });
    ASSERT_EQ(DecodeReadRequest(p, back), BerStatus::Ok);
    EXPECT_TRUE(back.access.isListName);
    EXPECT_EQ(back.access.listName, byList.access.listName);
}

// alternateAccess [5] { selectAccess indexRange [3] { lowIndex [0] 1,
// numberOfElements [1] 2 } }, written by hand from ISO 9506-2; followed by a
// component, the range is accessSelection indexRange [2] of
// selectAlternateAccess [0] and the component its inner AlternateAccess.
TEST(MmsServices, IndexRangeIsEncodedAsTheStandardGivesItAndDecodedBack)
{
    SAccessStep range;
    range.isIndex = true;
    range.isRange = true;
    range.index = 1;
    range.count = 2;
    const struct {
        std::vector<SAccessStep> steps;
        std::vector<std::uint8_t> golden;
    } cases[] = {
        {{range}, {0xA5, 0x08, 0xA3, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x02}},
        {{range, {false, "mag", 0}},
         {0xA5, 0x11, 0xA0, 0x0F, 0xA2, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x02, 0x30, 0x05, 0x81, 0x03, 'm', 'a', 'g'}},
    };
    for (const auto& c : cases) {
        SReadRequest req;
        req.access.variables = {{{Scope::Domain, "LD0", "MHAI1$MX$HA$har"}, c.steps}};
        std::vector<std::uint8_t> s;
        SMmsPdu p = AsRequest(s, [&](CBerWriter& w) { EncodeReadRequest(w, req); });
        EXPECT_NE(std::search(s.begin(), s.end(), c.golden.begin(), c.golden.end()), s.end());
        SReadRequest back;
        ASSERT_EQ(DecodeReadRequest(p, back), BerStatus::Ok);
        ASSERT_EQ(back.access.variables.size(), 1u);
        EXPECT_EQ(back.access.variables[0], req.access.variables[0]);
    }
}

TEST(MmsServices, WriteKeepsTheRawDataOfEveryValueAndChecksTheCount)
{
    SWriteRequest req;
    req.access.variables = {{{Scope::Domain, "LD0", "a"}, {}}, {{Scope::Domain, "LD0", "b"}, {}}};
    req.data = {SMmsData::Int(5), SMmsData::Struct({SMmsData::Bool(false)})};
    std::vector<std::uint8_t> s;
    SMmsPdu p = AsRequest(s, [&](CBerWriter& w) { EncodeWriteRequest(w, req); });
    SWriteRequest back;
    ASSERT_EQ(DecodeWriteRequest(p, back), BerStatus::Ok);
    ASSERT_EQ(back.rawData.size(), 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(back.rawData[0].begin(), back.rawData[0].end()),
              (std::vector<std::uint8_t>{0x85, 0x01, 0x05}));
    req.data.pop_back();
    p = AsRequest(s, [&](CBerWriter& w) { EncodeWriteRequest(w, req); });
    EXPECT_EQ(DecodeWriteRequest(p, back), BerStatus::BadValue);
}

TEST(MmsServices, NameListAndCapabilitiesKeepMoreFollows)
{
    SGetNameListRequest req{ObjectClass::kNamedVariable, Scope::Domain, "LD0", std::string("GGIO1$ST")};
    std::vector<std::uint8_t> s;
    SMmsPdu p = AsRequest(s, [&](CBerWriter& w) { EncodeGetNameListRequest(w, req); });
    SGetNameListRequest back;
    ASSERT_EQ(DecodeGetNameListRequest(p, back), BerStatus::Ok);
    EXPECT_EQ(back.domain, "LD0");
    EXPECT_EQ(back.continueAfter, req.continueAfter);
    SGetNameListResponse resp{{"a", "b$c"}, true};
    p = AsResponse(s, [&](CBerWriter& w) { EncodeGetNameListResponse(w, resp); });
    SGetNameListResponse rb;
    ASSERT_EQ(DecodeGetNameListResponse(p, rb), BerStatus::Ok);
    EXPECT_EQ(rb.names, resp.names);
    EXPECT_TRUE(rb.moreFollows);
}

TEST(MmsServices, ANameListPageOfMoreNamesThanARequestListDecodesWhole)
{
    // Another server may fill its PDU with short names: 1500 in one page.
    SGetNameListResponse resp;
    for (int i = 0; i < 1500; ++i) resp.names.push_back("V" + std::to_string(i));
    resp.moreFollows = false;
    std::vector<std::uint8_t> s;
    SMmsPdu p = AsResponse(s, [&](CBerWriter& w) { EncodeGetNameListResponse(w, resp); });
    SGetNameListResponse back;
    ASSERT_EQ(DecodeGetNameListResponse(p, back), BerStatus::Ok);
    EXPECT_EQ(back.names, resp.names);
    EXPECT_FALSE(back.moreFollows);
}

TEST(MmsServices, FileServicesRoundTrip)
{
    std::vector<std::uint8_t> s;
    SFileOpenRequest open{"/COMTRADE/REC00001.cfg", 0};
    SMmsPdu p = AsRequest(s, [&](CBerWriter& w) { EncodeFileOpenRequest(w, open); });
    SFileOpenRequest ob;
    ASSERT_EQ(DecodeFileOpenRequest(p, ob), BerStatus::Ok);
    EXPECT_EQ(ob.fileName, open.fileName);
    SFileDirectoryResponse dir;
    dir.entries.push_back({"/COMTRADE/a.cfg", {0, true, 1700000000}});
    dir.entries.push_back({"/COMTRADE/a.dat", {12, false, 0}});
    p = AsResponse(s, [&](CBerWriter& w) { EncodeFileDirectoryResponse(w, dir); });
    SFileDirectoryResponse db;
    ASSERT_EQ(DecodeFileDirectoryResponse(p, db), BerStatus::Ok);
    ASSERT_EQ(db.entries.size(), 2u);
    EXPECT_EQ(db.entries[0].attributes.modified, 1700000000u);
    EXPECT_FALSE(db.entries[1].attributes.hasModified);
    const std::uint8_t data[] = {1, 2, 3};
    p = AsResponse(s, [&](CBerWriter& w) { EncodeFileReadResponse(w, data, false); });
    SFileReadResponse rb;
    ASSERT_EQ(DecodeFileReadResponse(p, rb), BerStatus::Ok);
    EXPECT_EQ(rb.data.size(), 3u);
    EXPECT_FALSE(rb.moreFollows);
}

TEST(MmsServices, InformationReportNamesItsListAndResults)
{
    SVariableAccess va;
    va.isListName = true;
    va.listName = {Scope::Vmd, "", "RPT"};
    std::vector<std::uint8_t> s;
    ASSERT_EQ(EncodeToVector(s, [&](CBerWriter& w) {
                  EncodeInformationReport(w, va, [](CBerWriter& u) {
                      EncodeAccessResult(u, {true, 0, SMmsData::Text("rpt1")});
                      EncodeAccessResult(u, {false, DataAccessError::kObjectNonExistent, {}});
                  });
              }),
              BerStatus::Ok);
    SMmsPdu p;
    ASSERT_EQ(DecodePdu(s, p), BerStatus::Ok);
    SInformationReport r;
    ASSERT_EQ(DecodeInformationReport(p, r), BerStatus::Ok);
    EXPECT_EQ(r.access.listName.item, "RPT");
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[0].data.text, "rpt1");
    EXPECT_FALSE(r.results[1].success);
}

TEST(MmsServices, TypeSpecificationRoundTripsStructuresAndArrays)
{
    STypeSpec leaf;
    leaf.kind = 10;
    leaf.size = -32;
    STypeSpec arr;
    arr.kind = 1;
    arr.size = 4;
    arr.children = {leaf};
    STypeSpec st;
    st.kind = 2;
    st.names = {"a", "b"};
    st.children = {arr, STypeSpec{}};
    std::vector<std::uint8_t> typeSpec;
    ASSERT_EQ(EncodeToVector(typeSpec, [&](CBerWriter& w) { EncodeTypeSpec(w, st); }), BerStatus::Ok);
    std::vector<std::uint8_t> s;
    SMmsPdu p = AsResponse(s, [&](CBerWriter& w) { EncodeGetVarAttrResponse(w, false, typeSpec); });
    SGetVarAttrResponse r;
    ASSERT_EQ(DecodeGetVarAttrResponse(p, r), BerStatus::Ok);
    ASSERT_EQ(r.type.children.size(), 2u);
    EXPECT_EQ(r.type.names[1], "b");
    EXPECT_EQ(r.type.children[0].size, 4);
    EXPECT_EQ(r.type.children[0].children[0].size, -32);
    EXPECT_EQ(r.type.children[1].kind, 3);
}
