#include "ParDbTestImage.h"

namespace ParDbTest {

using namespace MMS;
using MmsKit::RtTag;

namespace {
SParDbElement Element(RtTag tag, std::int32_t size, std::int32_t value, const char* name, std::int32_t offset)
{
    SParDbElement e;
    e.element.tag = tag;
    e.element.dataSize = size;
    e.element.dataSpan = size;
    e.element.value = value;
    e.element.dataOffset = offset;
    if (name != nullptr) e.name = name;
    return e;
}
}  // namespace

SParDbSvCb SvCbRecord()
{
    SParDbSvCb sv;
    sv.domain = "IED1LD0";
    sv.name = "LLN0$MS$sv1";
    sv.svId = "SV1";
    sv.confRev = 0x01020304;
    sv.smpRate = 4800;
    sv.noAsdu = 2;
    sv.optFlds = 0xA8;
    sv.smpMod = 1;
    sv.appId = 0x4001;
    sv.vlan = (5 << 13) | 7;
    sv.mac = {0x01, 0x0C, 0xCD, 0x04, 0x00, 0x01};
    return sv;
}

SIec8ParDbImage RichImage()
{
    SIec8ParDbImage im;
    im.maxDynamicAssociation = 4;
    im.edition = 2;
    im.compKey = 77;
    const std::uint32_t p0 = im.InternPath({1, 2, 3});
    const std::uint32_t p1 = im.InternPath({9, 8});
    im.lds.push_back({std::string("IED1LD0"), 3, 64, 16, 1});
    im.lds.push_back({std::string("REMLD"), 2, 64, 0, 0});

    SParDbLnType type;
    type.typeId = 498;
    SParDbElement start = Element(RtTag::StructStart, 0, 3, nullptr, 0);
    start.element.dataSpan = 17;
    SParDbElement st = Element(RtTag::StructStart, 0, 1, "ST", 0);
    st.element.dataSpan = 1;
    SParDbElement leaf = Element(RtTag::Boolean, 1, 1, "stVal", 0);
    leaf.element.readLeaf = 0;
    leaf.element.writeLeaf = 5;
    leaf.rtRef = 0;
    type.elements = {start, st, leaf, Element(RtTag::StructEnd, 0, 1, nullptr, 1),
                     Element(RtTag::StructEnd, 0, 3, nullptr, 1)};
    type.elements[0].element.dataSpan = 1;
    im.lnTypes.push_back(type);
    im.rtRefs.push_back({p0, kNoPath, 1005, 0, 2, 0x02});

    im.lnInsts.push_back({std::string("IED1LD0"), std::string("GGIO1"), 498, 1});
    im.lnInsts.push_back({std::nullopt, std::string("featureList"), 61, 0});

    SParDbDataSet ds;
    ds.domain = "IED1LD0";
    ds.name = "LLN0$DS1";
    ds.members.push_back({std::string("IED1LD0"), std::string("GGIO1$ST$Ind1$stVal")});
    ds.members.push_back({std::string("IED1LD0"), std::string("MMXU1$MX$A$phsA")});
    im.dataSets.push_back(ds);

    SParDbRcb rcb;
    rcb.lnDomain = "IED1LD0";
    rcb.lnName = "LLN0";
    rcb.name = "IED1LD0/LLN0$BR$brcb01";
    rcb.alias = "LD000_LLN0_BR_brcb01";
    rcb.dataSetDomain = "IED1LD0";
    rcb.dataSetName = "LLN0$DS1";
    rcb.kind = 1;
    rcb.rptId = "rpt";
    rcb.optFlds = {0x7A, 0x80};
    rcb.bufTm = 100;
    rcb.trgOps = 0x64;
    rcb.intgPd = 5000;
    rcb.confRev = 3;
    rcb.reservedClient = "10.0.0.9";
    rcb.memoryShare = 12.5f;
    rcb.linked = 1;
    im.rcbs.push_back(rcb);

    im.logs.push_back({std::string("IED1LD0"), std::string("LLN0$Log1")});
    im.logControls.push_back({std::string("IED1LD0"), std::string("LLN0$LG$lcb1"),
                              std::string("IED1LD0/LLN0$Log1"), std::nullopt, 0, 10, 0x60});

    SParDbGoCb go;
    go.domain = "IED1LD0";
    go.name = "LLN0$GO$gcb1";
    go.extensionName = "LD000_LLN0_GO_gcb1";
    go.path = p1;
    go.datSet = "IED1LD0/LLN0$DS1";
    go.goId = "gcb1";
    go.confRev = 1;
    go.minTime = 2;
    go.maxTime = 1000;
    go.appId = 0x3001;
    go.vlan = (4 << 13) | 5;
    go.mac = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
    im.goCbs.push_back(go);

    SParDbSvCb sv = SvCbRecord();
    sv.datSet = "IED1LD0/LLN0$DS1";
    im.svCbs.push_back(sv);

    SParDbDttMappingEntry dtt;
    dtt.typeName = "SPS";
    dtt.fcName = "ST";
    dtt.rest[4] = 1;
    dtt.elements = {{1, 1}, {3, 2}};
    im.dttMappingEntries.push_back(dtt);

    SParDbMappingEntry e0;
    e0.variable = "IED1LD0/GGIO1";
    e0.elementIndex = 1;
    e0.elementCount = 3;
    e0.dttType = "SPS";
    e0.bitPosition = 0;
    e0.memberCount = 5;
    e0.summaryPath = p0;
    e0.reportEntries = {{std::string("IED1LD0/LLN0$BR$brcb01"), 0, 0},
                        {std::string("IED1LD0/LLN0$BR$brcb01"), 1, 0},
                        {std::string("IED1LD0/LLN0$BR$brcb01"), 2, 1}};
    SParDbMappingEntry e1 = e0;
    e1.reportEntries = {{std::string("IED1LD0/LLN0$BR$brcb01"), 7, 0}};
    e1.bitPosition = 2;
    im.mappingEntries = {e0, e1};
    SParDbMappingData data;
    data.slots[1] = 0;
    data.slots[11] = 1;
    im.mappingData.push_back(data);
    im.hashNodes.push_back({0, 1234, p0, 0});
    im.hashNodes.push_back({0, 99, p1, kNoRecord});

    SParDbExtRef x;
    x.srcCbName = "gcb1";
    x.aomPath = p1;
    x.doName = "Ind1";
    x.intAddr = "in1";
    x.iedName = "REM";
    x.srcLdInst = "LD0";
    im.extRefs.push_back(x);
    im.sgcbs.push_back(p0);
    return im;
}

}  // namespace ParDbTest
