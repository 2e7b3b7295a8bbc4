// The MMS object directory as the IEC8ParDB file carries it, in native
// structures: every string reference is a text (or none), every path
// reference an index into `paths`, and every "takes the next record" link an
// index into the section it points at. The codec (Iec8ParDbCodec.h) turns
// a file into this image in one pass and back; nothing here points into a
// loaded file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RuntimeType.h"

namespace MMS {

using OptText = std::optional<std::string>;

// Index into SIec8ParDbImage::paths, or none.
constexpr std::uint32_t kNoPath = 0xFFFFFFFF;
// Index into another record list, or none.
constexpr std::int32_t kNoRecord = -1;

// Number of functional-constraint slots of a path's mapping data: MX, ST,
// CF, DC, SP, SG, SV, EX, SR, OP, BL and the entry without FC.
constexpr std::size_t kMappingSlots = 12;

struct SParDbLd {
    OptText name;
    std::int32_t maxVariables = 0;
    std::int32_t maxNamedLists = 0;
    std::int32_t maxJournals = 0;
    std::int8_t listed = 0;
};

struct SParDbRtRef {
    std::uint32_t basePath = kNoPath;
    std::uint32_t relativePath = kNoPath;
    std::uint32_t fc = 0;     // functional constraint as a string id
    std::uint32_t value = 0;  // carried unchanged
    std::uint8_t kind = 0;
    std::uint8_t trgOps = 0;  // tTrgOps: 0x02 dchg, 0x04 qchg, 0x08 dupd
};

struct SParDbElement {
    MmsKit::SRuntimeElement element;  // name and rtRef left null
    OptText name;
    std::int32_t rtRef = kNoRecord;  // index into rtRefs
};

struct SParDbLnType {
    std::uint32_t typeId = 0;
    std::vector<SParDbElement> elements;
};

struct SParDbLnInst {
    OptText domain;
    OptText name;
    std::uint32_t typeId = 0;
    std::uint8_t scope = 0;  // 0 VMD-specific, 1 domain-specific
};

struct SParDbMember {
    OptText domain;
    OptText item;
};

struct SParDbDataSet {
    OptText domain;
    OptText name;
    std::vector<SParDbMember> members;
};

struct SParDbRcb {
    OptText lnDomain;
    OptText lnName;
    OptText name;
    OptText alias;
    OptText dataSetDomain;
    OptText dataSetName;
    std::uint8_t kind = 2;  // 1 buffered, 2 unbuffered
    OptText rptId;
    std::array<std::uint8_t, 2> optFlds{};
    std::uint32_t bufTm = 0;
    std::uint8_t trgOps = 0;
    std::uint32_t intgPd = 0;
    std::uint32_t confRev = 0;
    OptText reservedClient;
    float memoryShare = 0.0f;
    std::uint8_t linked = 0;
};

struct SParDbLog {
    OptText domain;
    OptText name;
};

struct SParDbLogControl {
    OptText domain;
    OptText name;
    OptText logRef;
    OptText datSet;
    std::uint32_t intgPd = 0;
    std::uint32_t bufTm = 0;
    std::uint8_t trgOps = 0;
};

struct SParDbGoCb {
    OptText domain;
    OptText name;
    OptText extensionName;
    std::uint32_t path = kNoPath;
    OptText datSet;
    OptText goId;
    std::uint32_t confRev = 0;
    std::uint32_t minTime = 0;
    std::uint32_t maxTime = 0;
    OptText subscribedDataSet;
    std::uint16_t appId = 0;
    std::uint16_t vlan = 0;  // priority in the top 3 bits, VLAN id in the low 14
    std::array<std::uint8_t, 6> mac{};
    std::uint8_t ndsCom = 0;
    std::uint8_t subscription = 0;
};

// A sampled-value control block of an LLN0 with the values of its SCL (the
// module publishes no sampled values: the values are what clients read).
struct SParDbSvCb {
    OptText domain;
    OptText name;    // the block's component: "LLN0$MS$<name>" or "LLN0$US$<name>"
    OptText svId;    // MsvID or UsvID
    OptText datSet;  // "<domain>/LLN0$<data set>", none without one
    std::uint32_t confRev = 0;
    std::uint16_t smpRate = 0;
    std::uint16_t noAsdu = 0;
    std::uint8_t optFlds = 0;  // bit string of 5 bits, bit 0 (refresh-time) in the top bit
    std::uint8_t smpMod = 0;   // 0 SmpPerPeriod, 1 SmpPerSec, 2 SecPerSmp
    std::uint16_t appId = 0;
    std::uint16_t vlan = 0;  // as SParDbGoCb::vlan
    std::array<std::uint8_t, 6> mac{};
};

struct SParDbHashNode {
    std::uint32_t link = 0;
    std::uint32_t hash = 0;
    std::uint32_t path = kNoPath;
    std::int32_t mappingData = kNoRecord;  // index into mappingData
};

struct SParDbMappingData {
    std::array<std::int32_t, kMappingSlots> slots{kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord,
                                                  kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord};
};

struct SParDbReportEntry {
    OptText rcbName;
    std::uint32_t memberIndex = 0;
    std::uint32_t elementOffset = 0;
};

struct SParDbMappingEntry {
    std::vector<SParDbReportEntry> reportEntries;
    OptText variable;  // "domain/variable"
    std::uint32_t elementIndex = 0;
    std::uint32_t elementCount = 0;
    OptText dttType;
    std::uint32_t reserved = 0;
    std::uint32_t summaryPath = kNoPath;
    std::uint32_t summaryEntry = 0;
    std::uint32_t bitPosition = 0;
    std::uint32_t memberCount = 0;
    std::uint32_t alarmBits = 0;    // carried unchanged
    std::uint32_t warningBits = 0;  // carried unchanged
};

struct SParDbDttElementInfo {
    std::uint32_t child = 0;
    std::uint32_t position = 0;
};

struct SParDbDttMappingEntry {
    OptText typeName;
    OptText fcName;
    // The 14 bytes of the entry image after its slot count, carried unchanged.
    std::array<std::uint8_t, 14> rest{};
    std::vector<SParDbDttElementInfo> elements;
};

struct SParDbExtRef {
    OptText srcCbName;
    std::uint32_t aomPath = kNoPath;
    OptText doName;
    OptText daName;
    OptText intAddr;
    OptText iedName;
    OptText srcLdInst;
};

struct SIec8ParDbImage {
    std::uint32_t maxDynamicAssociation = 0;
    std::uint32_t maxNumberOfReports = 0;  // as read; the writer counts the Rcb records
    std::uint32_t edition = 2;
    std::uint32_t compKey = 0;

    std::vector<std::vector<std::uint8_t>> paths;  // packed paths (the L bytes)
    std::vector<SParDbLd> lds;
    std::vector<SParDbLnInst> lnInsts;
    std::vector<SParDbLnType> lnTypes;
    std::vector<SParDbRtRef> rtRefs;
    std::vector<SParDbDataSet> dataSets;
    std::vector<SParDbRcb> rcbs;
    std::vector<SParDbLog> logs;
    std::vector<SParDbLogControl> logControls;
    std::vector<SParDbGoCb> goCbs;
    std::vector<SParDbSvCb> svCbs;
    std::vector<SParDbDttMappingEntry> dttMappingEntries;
    std::vector<SParDbHashNode> hashNodes;
    std::vector<SParDbMappingData> mappingData;
    std::vector<SParDbMappingEntry> mappingEntries;
    std::vector<SParDbExtRef> extRefs;
    std::vector<std::uint32_t> sgcbs;  // path indices

    // Index of a path equal to `bytes`, appended when new.
    std::uint32_t InternPath(const std::vector<std::uint8_t>& bytes);
};

}  // namespace MMS
