#include "CObjectDirectoryBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "Iec8ParDbCodec.h"
#include "StaticTypes.h"
#include "tVariant.h"

namespace MMS {

using Orvanta::Korvelan::Scl::CNode;
using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::tNumIdPathElement;
using Orvanta::Korvelan::Scl::XclLineNote;
using MmsKit::RtTag;
using MmsKit::SRuntimeElement;

namespace {

// The FC components of a logical node's type, in their fixed order.
constexpr const char* kFcOrder[] = {"MX", "ST", "CO", "CF", "DC", "SP", "SG", "RP", "LG", "BR",
                                    "GO", "SV", "SE", "MS", "US", "EX", "SR", "OP", "BL"};
constexpr std::size_t kFcCount = sizeof(kFcOrder) / sizeof(kFcOrder[0]);
// The FCs of the data mapping, in slot order; slot 11 is the entry without FC.
constexpr const char* kMappedFcs[] = {"MX", "ST", "CF", "DC", "SP", "SG", "SV", "EX", "SR", "OP", "BL"};
constexpr std::int32_t kNoFcSlot = 11;

int FcIndex(const std::string& fc)
{
    for (std::size_t i = 0; i < kFcCount; ++i) {
        if (fc == kFcOrder[i]) return static_cast<int>(i);
    }
    return -1;
}

// FCs whose values live only on the main board: their leaves carry runtime
// references (object path, component path) without a mapping entry.
bool ForwardedFc(const std::string& fc) { return fc == "CO" || fc == "SE"; }

int MappedSlot(const std::string& fc)
{
    for (int i = 0; i < 11; ++i) {
        if (fc == kMappedFcs[i]) return i;
    }
    return -1;
}

// Class ids of the SCL elements.
constexpr std::uint32_t kClassLDevice = 162;
constexpr std::uint32_t kClassLN0 = 165;
constexpr std::uint32_t kClassIED = 184;

// CallError ids of a sampled-value control block: its data set is missing,
// or a value of its SCL cannot be served.
constexpr int kErrSvCbDataSet = 2196;
constexpr int kErrSvCbValue = 2197;

std::uint16_t Nid(const char* name) { return Orvanta::Korvelan::Scl::CNameIdConverter::GetInstance()->GetNameId(name); }

OptText Attr(const CNode* n, const char* name)
{
    const std::uint16_t id = Nid(name);
    if (n == nullptr || id == 0 || !n->HasAttribute(id)) return std::nullopt;
    return n->GetAttribute(id).ToString();
}

std::string AttrOr(const CNode* n, const char* name, const char* fallback = "")
{
    OptText t = Attr(n, name);
    return t ? *t : std::string(fallback);
}

bool AttrBool(const CNode* n, const char* name, bool fallback)
{
    OptText t = Attr(n, name);
    if (!t) return fallback;
    return *t == "true" || *t == "1";
}

std::uint32_t AttrU32(const CNode* n, const char* name, std::uint32_t fallback)
{
    OptText t = Attr(n, name);
    if (!t || t->empty()) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t->c_str(), &end, 10);
    return end != nullptr && *end == '\0' && v <= 0xFFFFFFFFull ? static_cast<std::uint32_t>(v) : fallback;
}

bool IsElement(const CNode* n, const char* name) { return n != nullptr && n->GetElementNameString() == name; }

std::vector<CNode*> Children(const CNode* n, const char* name) { return XclChildrenNamed(n, name); }

CNode* Child(const CNode* n, const char* name)
{
    std::vector<CNode*> c = Children(n, name);
    return c.empty() ? nullptr : c.front();
}

CNode* ChildWith(const CNode* n, const char* element, const char* attr, const std::string& value)
{
    for (CNode* c : Children(n, element)) {
        if (AttrOr(c, attr) == value) return c;
    }
    return nullptr;
}

CNode* Climb(CNode* n, std::uint32_t classId)
{
    for (int i = 0; n != nullptr && i < 16; ++i, n = n->GetParent()) {
        if (n->IsKindOf(classId)) return n;
    }
    return nullptr;
}

std::vector<std::uint8_t> PathBytes(const CNumIdPath& path)
{
    const auto compressed = path.GetCompressedPath();
    const std::uint8_t* data = compressed.GetData();
    return data == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(data, data + compressed.GetLength());
}

std::vector<std::uint8_t> NumericPath(std::initializer_list<std::int32_t> ids)
{
    CNumIdPath path;
    for (std::int32_t id : ids) path.AppendElement(tNumIdPathElement::Numeric(id));
    return PathBytes(path);
}

// The node's cif:aomPath as packed bytes, empty when it has none.
std::vector<std::uint8_t> AomPath(const CNode* n)
{
    const std::uint16_t id = Nid("cif:aomPath");
    if (n == nullptr || id == 0 || !n->HasAttribute(id)) return {};
    const auto* compressed = n->GetAttribute(id).GetCompressedPath();
    if (compressed == nullptr || compressed->GetData() == nullptr) return {};
    return {compressed->GetData(), compressed->GetData() + compressed->GetLength()};
}

std::int32_t Sid(const std::string& text)
{
    return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text.c_str());
}

// Hash of a packed path in the path table: CRC-32 most significant bit
// first (polynomial 0x04C11DB7, start 0xFFFFFFFF, no inversion) mod 16381.
std::uint32_t PathHash(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t h = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        h ^= std::uint32_t{b} << 24;
        for (int i = 0; i < 8; ++i) h = (h & 0x80000000u) != 0 ? (h << 1) ^ 0x04C11DB7u : h << 1;
    }
    return h % 16381u;
}

int StaticRowId(const std::string& name)
{
    for (std::uint32_t id = 0; id < MmsKit::kStaticTypeTextCount; ++id) {
        if (name == MmsKit::kStaticTypeTexts[id].name) return static_cast<int>(id);
    }
    return -1;
}

struct SFcRow {
    std::string fc;
    std::string row;
};

// The static rows a data object of this DOType contributes, per FC. A CDC
// outside the table (VSD, SCA, CTE, UTS and the other classes of newer
// editions among them) has no rows: borrowing those of another class of
// its kind (VSS for VSD, STS for UTS ...) would show clients a structure
// other than its DOType's and map none of its values, so such a node is
// left out and named (GetDroppedNodes).
bool RowsForCdc(CNode* doType, std::uint32_t edition, std::vector<SFcRow>& rows)
{
    rows.clear();
    std::string cdc = AttrOr(doType, "cdc");
    const std::string ed = edition == 1 ? "_ED1" : "_ED2";
    auto daBType = [&](const char* da) { return AttrOr(ChildWith(doType, "DA", "name", da), "bType"); };
    auto add = [&](const std::string& base, std::initializer_list<const char*> fcs) {
        for (const char* fc : fcs) {
            rows.push_back({fc, std::string(fc) == "CO" ? base + "_CO" + ed : base + "_" + fc});
        }
    };
    // The setting attribute decides SP or SG/SE by its FC; edition 2 gave
    // some of them other names (the first of the names present decides).
    auto setting = [&](const std::string& base, std::initializer_list<const char*> attrs, bool withCf) {
        CNode* a = nullptr;
        for (const char* attr : attrs)
            if (a == nullptr) a = ChildWith(doType, "DA", "name", attr);
        const bool sp = a != nullptr && AttrOr(a, "fc") == "SP";
        if (withCf) rows.push_back({"CF", base + "_CF"});
        rows.push_back({"DC", base + "_DC"});
        if (sp) {
            rows.push_back({"SP", base + "_SP"});
        } else {
            rows.push_back({"SG", base + "_SG"});
            rows.push_back({"SE", base + "_SE"});
        }
        rows.push_back({"EX", base + "_EX"});
    };
    if (cdc == "ACD" || cdc == "ACT" || cdc == "SEC") {
        add(cdc, {"ST", "DC", "EX", "BL"});
    } else if (cdc == "APC" || cdc == "BAC") {
        add(cdc, {"MX", "CO", "CF", "DC", "SV", "EX", "BL"});
    } else if (cdc == "ASG") {
        setting(cdc, {"setMag"}, true);
    } else if (cdc == "BCR") {
        std::string bt = daBType("actVal");
        if (bt.empty()) bt = daBType("frVal");
        rows.push_back({"ST", edition != 1 && bt == "INT64" ? "BCR_ST_64" : "BCR_ST_32"});
        add(cdc, {"CF", "DC", "EX", "BL"});
    } else if (cdc == "BSC" || cdc == "DPC" || cdc == "ENC" || cdc == "ISC" || cdc == "SPC") {
        add(cdc, {"ST", "CO", "CF", "DC", "SV", "EX", "BL"});
    } else if (cdc == "INC") {
        add(daBType("stVal") == "Enum" ? "ENC" : "INC", {"ST", "CO", "CF", "DC", "SV", "EX", "BL"});
    } else if (cdc == "CMV" || cdc == "DEL" || cdc == "HDEL" || cdc == "HMV" || cdc == "HWYE" || cdc == "MV" ||
               cdc == "SEQ" || cdc == "WYE") {
        add(cdc, {"MX", "CF", "DC", "SV", "EX", "BL"});
    } else if (cdc == "CSD") {
        add(cdc, {"DC", "EX"});
    } else if (cdc == "CSG") {
        setting(cdc, {"numPts"}, true);
    } else if (cdc == "CST" || cdc == "STS" || cdc == "CTS") {
        rows.push_back({"DC", "TRK_DC"});
        rows.push_back({"EX", "TRK_EX"});
        if (cdc != "CTS") {
            rows.push_back({"SR", cdc + "_SR"});
        } else {
            const std::string bt = daBType("ctlVal");
            const char* sr = bt == "BOOLEAN" ? "CTS_SPC_DPC_SR"
                             : bt == "Enum"  ? "CTS_ENC_SR"
                             : bt == "INT32" ? "CTS_INC_SR"
                             : bt == "Tcmd"  ? "CTS_BSC_SR"
                             : bt == "INT8"  ? "CTS_ISC_SR"
                             : (bt == "FLOAT32" || bt == "Struct") ? "CTS_APC_FLOAT_SR"
                                                                   : nullptr;
            if (sr != nullptr) rows.push_back({"SR", sr});
        }
    } else if (cdc == "CUG") {
        setting(cdc, {"cur"}, false);
    } else if (cdc == "CURVE") {
        setting(cdc, {"setCharact"}, false);
    } else if (cdc == "DPL") {
        add(cdc, {"CF", "DC", "EX"});
    } else if (cdc == "DPS" || cdc == "ENS" || cdc == "SPS" || cdc == "VSS") {
        add(cdc, {"ST", "DC", "SV", "EX", "BL"});
    } else if (cdc == "INS") {
        add(daBType("stVal") == "Enum" ? "ENS" : "INS", {"ST", "DC", "SV", "EX", "BL"});
    } else if (cdc == "ENG") {
        setting(cdc, {"setVal"}, true);
    } else if (cdc == "ING") {
        setting(daBType("setVal") == "Enum" ? "ENG" : "ING", {"setVal"}, true);
    } else if (cdc == "HST") {
        add(cdc, {"ST", "CF", "DC", "EX", "BL"});
    } else if (cdc == "LPL") {
        add(cdc, {"ST", "DC", "EX"});
    } else if (cdc == "ORG") {
        setting(cdc, {"setRef", "setSrcRef", "setTstRef", "setSrcCB", "setTstCB"}, false);
    } else if (cdc == "SAV") {
        add(cdc, {"MX", "CF", "DC", "EX", "BL"});
    } else if (cdc == "SPG" || cdc == "VSG") {
        setting(cdc, {"setVal"}, false);
    } else if (cdc == "TSG") {
        setting(cdc, {"setTm", "setCal"}, false);
    } else {
        return false;
    }
    return true;
}

// The arrays whose length the SCL sets, per CDC: the SDO or DA that gives
// the count, whether the data object fails without it, the array's
// component name and the FCs it is found in.
struct SArrayRule {
    const char* source;
    bool sdo;
    bool required;
    const char* array;
    std::vector<const char*> fcs;
};

std::vector<SArrayRule> ArrayRules(const std::string& cdc)
{
    std::vector<SArrayRule> rules;
    const std::vector<const char*> allFcs = {"MX", "SV", "CF", "DC", "EX", "BL"};
    if (cdc == "CSD") rules.push_back({"crvPts", false, true, "crvPts", {"DC"}});
    if (cdc == "CSG") rules.push_back({"crvPts", false, true, "crvPts", {"SP", "SG", "SE"}});
    if (cdc == "HMV") rules.push_back({"har", true, true, "har", allFcs});
    if (cdc == "HWYE") {
        for (const char* n : {"phsAHar", "phsBHar", "phsCHar", "neutHar", "netHar", "resHar"}) {
            rules.push_back({n, true, false, n, allFcs});
        }
    }
    if (cdc == "HDEL") {
        for (const char* n : {"phsABHar", "phsBCHar", "phsCAHar"}) rules.push_back({n, true, false, n, allFcs});
    }
    if (cdc == "HST") {
        rules.push_back({"hstCnt", false, true, "hstCnt", {"ST"}});
        rules.push_back({"hstCnt", false, true, "hstRangeC", {"CF"}});
    }
    return rules;
}

SParDbElement Copy(const SRuntimeElement& src)
{
    SParDbElement e;
    e.element = src;
    e.element.name = nullptr;
    e.element.rtRef = nullptr;
    if (src.name != nullptr) e.name = std::string(src.name);
    return e;
}

SParDbElement Bound(RtTag tag, const char* name)
{
    SParDbElement e;
    e.element.tag = tag;
    if (name != nullptr) e.name = std::string(name);
    return e;
}

bool IsStart(RtTag t) { return t == RtTag::StructStart || t == RtTag::ArrayStart; }
bool IsEnd(RtTag t) { return t == RtTag::StructEnd || t == RtTag::ArrayEnd; }

// Trigger options (tTrgOps: 0x02 dchg, 0x04 qchg, 0x08 dupd) of the
// attribute a component path names below a data object.
std::uint8_t TrgOpsOf(CNode* da)
{
    std::uint8_t t = 0;
    if (AttrBool(da, "dchg", false)) t |= 0x02;
    if (AttrBool(da, "qchg", false)) t |= 0x04;
    if (AttrBool(da, "dupd", false)) t |= 0x08;
    return t;
}

// Whether a DOType has data of an FC (SE counts as SG), directly or in one
// of its SDOs' types.
bool HasFcData(const CNode* templates, const CNode* doType, const std::string& fc, bool direct, int depth = 0)
{
    if (doType == nullptr || depth > 8) return false;
    for (CNode* da : Children(doType, "DA")) {
        std::string f = AttrOr(da, "fc");
        if (f == "SE") f = "SG";
        if (f == fc) return true;
    }
    for (CNode* sdo : Children(doType, "SDO")) {
        if (direct) break;
        if (HasFcData(templates, ChildWith(templates, "DOType", "id", AttrOr(sdo, "type")), fc, false, depth + 1)) {
            return true;
        }
    }
    return false;
}

// Report control block bits.
std::uint8_t ReportTrgOps(CNode* trgOps, std::uint8_t initial)
{
    std::uint8_t t = initial;
    if (trgOps == nullptr) return t;
    auto bit = [&](const char* name, std::uint8_t mask, bool fallback) {
        if (AttrBool(trgOps, name, fallback)) {
            t |= mask;
        } else {
            t &= static_cast<std::uint8_t>(~mask);
        }
    };
    bit("dchg", 0x40, false);
    bit("qchg", 0x20, false);
    bit("dupd", 0x10, false);
    bit("period", 0x08, false);
    // gi names the general-interrogation bit: set when it reads true (its
    // default), cleared when it reads false.
    bit("gi", 0x04, (initial & 0x04) != 0);
    return t;
}

// The text of the first P of the type in the Address of a GSE or SMV.
OptText AddressParam(CNode* element, const char* type)
{
    for (CNode* p : Children(Child(element, "Address"), "P")) {
        if (AttrOr(p, "type") == type) return p->GetContentAsString();
    }
    return std::nullopt;
}

// The MAC-Address of a GSE or SMV: false when it is missing or a byte is no
// pair of hexadecimal digits (the bytes before it are taken); a text of
// another length than 17 characters leaves `mac` as it is.
bool ReadMacAddress(CNode* element, std::array<std::uint8_t, 6>& mac)
{
    const OptText text = AddressParam(element, "MAC-Address");
    if (!text) return false;
    if (text->size() != 17) return true;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string hex = text->substr(3 * i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return false;
        mac[i] = static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16));
    }
    return true;
}

// VLAN-PRIORITY (decimal, 4 without), VLAN-ID and APPID (hexadecimal, 0
// without) of a GSE or SMV; the priority in the top 3 bits of `vlan`.
void ReadVlanAndAppId(CNode* element, std::uint16_t& vlan, std::uint16_t& appId)
{
    const OptText pr = AddressParam(element, "VLAN-PRIORITY");
    const OptText vid = AddressParam(element, "VLAN-ID");
    const OptText app = AddressParam(element, "APPID");
    const unsigned prio = pr ? static_cast<unsigned>(std::strtoul(pr->c_str(), nullptr, 10)) : 4u;
    const unsigned v = vid ? static_cast<unsigned>(std::strtoul(vid->c_str(), nullptr, 16)) : 0u;
    vlan = static_cast<std::uint16_t>(((prio & 7u) << 13) | (v & 0x3FFFu));
    appId = app ? static_cast<std::uint16_t>(std::strtoul(app->c_str(), nullptr, 16)) : 0;
}

// Index of the end of the element that starts at `at` in a static row (itself
// for a leaf).
std::size_t RowEndOf(MmsKit::RtSpan row, std::size_t at)
{
    if (at >= row.size() || (row[at].tag != RtTag::StructStart && row[at].tag != RtTag::ArrayStart)) return at;
    int depth = 0;
    for (std::size_t k = at; k < row.size(); ++k) {
        if (row[k].tag == RtTag::StructStart || row[k].tag == RtTag::ArrayStart) ++depth;
        if (row[k].tag == RtTag::StructEnd || row[k].tag == RtTag::ArrayEnd) --depth;
        if (depth == 0) return k;
    }
    return row.size() - 1;
}

}  // namespace

std::string CObjectDirectoryBuilder::WhyNoMmsType(CNode* doType, std::uint32_t edition)
{
    std::vector<SFcRow> rows;
    if (!RowsForCdc(doType, edition, rows))
        return "it is of CDC " + AttrOr(doType, "cdc") + ", which has no MMS types here";
    for (const SArrayRule& rule : ArrayRules(AttrOr(doType, "cdc"))) {
        if (rule.required && ChildWith(doType, rule.sdo ? "SDO" : "DA", "name", rule.source) == nullptr) {
            return std::string("its CDC ") + AttrOr(doType, "cdc") + " takes its array length from the " +
                   (rule.sdo ? "SDO " : "DA ") + rule.source + ", which its DOType " + AttrOr(doType, "id") +
                   " does not have";
        }
    }
    return {};
}

std::string CObjectDirectoryBuilder::UnservedMember(CNode* ds) const
{
    CNode* owner = ds->GetParent();
    CNode* ownLd = Climb(ds, kClassLDevice);
    for (CNode* f : Children(ds, "FCDA")) {
        CNode* ld = ownLd;
        if (OptText inst = Attr(f, "ldInst")) ld = ChildWith(m_server, "LDevice", "inst", *inst);
        const std::string fc = AttrOr(f, "fc");
        if (ld == nullptr || fc.empty() || Attr(f, "ix")) continue;  // the data set itself fails
        CNode* ln = nullptr;
        OptText cls = Attr(f, "lnClass");
        if (!cls) {
            ln = owner;
        } else if (*cls == "LLN0") {
            ln = Child(ld, "LN0");
        } else {
            for (CNode* c : Children(ld, "LN")) {
                if (AttrOr(c, "lnClass") == *cls && AttrOr(c, "prefix") == AttrOr(f, "prefix") &&
                    AttrOr(c, "inst") == AttrOr(f, "lnInst"))
                    ln = c;
            }
        }
        std::vector<std::string> names;
        for (const char* part : {"doName", "daName"}) {
            std::stringstream text(AttrOr(f, part));
            for (std::string n; std::getline(text, n, '.');) names.push_back(n);
        }
        std::string member =
            (ln != nullptr ? LnName(ln) : AttrOr(f, "prefix") + AttrOr(f, "lnClass") + AttrOr(f, "lnInst")) + "$" + fc;
        for (const std::string& n : names) member += "$" + n;
        // The member as the client names it, with the FCDA's line.
        member = DomainOf(ld) + "/" + member + XclLineNote(f);
        if (ln == nullptr) return member + ": the server has no such logical node";
        CNode* lnType = FindLNodeType(ln);
        if (lnType == nullptr || names.empty()) continue;  // the node's own failure, or the whole FC
        CNode* d = ChildWith(lnType, "DO", "name", names[0]);
        CNode* doType = d != nullptr ? FindDOType(AttrOr(d, "type")) : nullptr;
        if (doType == nullptr)
            return member + ": LNodeType " + AttrOr(lnType, "id") + " has no data object " + names[0];
        std::vector<SFcRow> rows;
        RowsForCdc(doType, m_image.edition, rows);
        const SFcRow* row = nullptr;
        for (const SFcRow& r : rows)
            if (r.fc == fc) row = &r;
        if (row == nullptr || StaticRowId(row->row) < 0)
            return member + ": its data object (CDC " + AttrOr(doType, "cdc") + ") has no attributes of FC " + fc;
        // The rest of the names, component by component through the CDC's type.
        MmsKit::RtSpan type = MmsKit::StaticTypeElements(static_cast<std::uint32_t>(StaticRowId(row->row)));
        std::size_t at = 0;
        for (std::size_t i = 1; i < names.size(); ++i) {
            bool found = false;
            if (at < type.size() && type[at].tag == RtTag::StructStart) {
                for (std::size_t k = at + 1; k < type.size() && type[k].tag != RtTag::StructEnd;
                     k = RowEndOf(type, k) + 1) {
                    if (type[k].name != nullptr && names[i] == type[k].name) {
                        at = k;
                        found = true;
                        break;
                    }
                }
            }
            if (!found) return member + ": " + names[i] + " is not an attribute of " + row->row;
        }
    }
    return {};
}

namespace {
}  // namespace

// ------------------------------------------------------------------ helpers

std::string CObjectDirectoryBuilder::FileNameForAccessPoint(const std::string& name)
{
    if (name == "N" || name == "F" || name == "J" || name == "P" || name == "E") {
        return "/main/hd/cfg/IEC8ParDB_" + name + ".bin";
    }
    return "";
}

std::uint32_t CObjectDirectoryBuilder::Path(const std::vector<std::uint8_t>& bytes)
{
    return bytes.empty() ? kNoPath : m_image.InternPath(bytes);
}

std::string CObjectDirectoryBuilder::DomainOf(CNode* ld)
{
    if (ld == nullptr) return "";
    if (OptText name = Attr(ld, "ldName")) return *name;
    CNode* ied = Climb(ld, kClassIED);
    return AttrOr(ied, "name") + AttrOr(ld, "inst");
}

std::string CObjectDirectoryBuilder::LnName(CNode* ln) const
{
    if (ln->IsKindOf(kClassLN0)) return "LLN0";
    return AttrOr(ln, "prefix") + AttrOr(ln, "lnClass") + AttrOr(ln, "inst");
}

std::string CObjectDirectoryBuilder::DomainIndexName(const std::string& domain) const
{
    auto it = std::find(m_domainTable.begin(), m_domainTable.end(), domain);
    if (it == m_domainTable.end()) return domain;
    char text[16];
    std::snprintf(text, sizeof text, "LD%03u", static_cast<unsigned>(it - m_domainTable.begin()));
    return text;
}

CNode* CObjectDirectoryBuilder::FindLNodeType(CNode* ln) const
{
    const std::string id = AttrOr(ln, "lnType");
    const std::string cls = AttrOr(ln, "lnClass");
    for (CNode* t : Children(m_templates, "LNodeType")) {
        if (AttrOr(t, "id") == id && AttrOr(t, "lnClass") == cls) return t;
    }
    return nullptr;
}

CNode* CObjectDirectoryBuilder::FindDOType(const std::string& id) const { return ChildWith(m_templates, "DOType", "id", id); }
CNode* CObjectDirectoryBuilder::FindDAType(const std::string& id) const { return ChildWith(m_templates, "DAType", "id", id); }

std::uint32_t CObjectDirectoryBuilder::AddLnVariable(const std::string& domain, const std::string& name,
                                                     std::uint32_t typeId)
{
    SParDbLnInst v;
    if (!domain.empty()) v.domain = domain;
    v.name = name;
    v.typeId = typeId;
    v.scope = domain.empty() ? 0 : 1;
    m_image.lnInsts.push_back(std::move(v));
    return static_cast<std::uint32_t>(m_image.lnInsts.size() - 1);
}

// ------------------------------------------------------------------ DoMapping

int CObjectDirectoryBuilder::DoMapping(CNode* sclRoot, const SBuildOptions& options)
{
    // Every run starts afresh: a builder may build several documents.
    m_image = SIec8ParDbImage{};
    m_error.clear();
    m_ied = m_server = m_templates = m_namingAp = nullptr;
    m_iedName.clear();
    m_apName.clear();
    m_portLetter.clear();
    m_domainTable.clear();
    m_lns.clear();
    m_nextTypeId = 498;
    m_nodeByPath.clear();
    m_entryKeys.clear();
    m_subscribedGse.clear();
    m_subscribedFcda.clear();
    m_dropped.clear();
    m_droppedBlocks.clear();
    m_unservedReports.clear();
    m_root = sclRoot;
    TracePrintf("Starting to build MMS Object-Directory");
    if (m_root == nullptr) {
        m_error = "no SCL document";
        return -1;
    }
    m_templates = Child(m_root, "DataTypeTemplates");
    for (CNode* ied : Children(m_root, "IED")) {
        if (options.iedName.empty() || AttrOr(ied, "name") == options.iedName) {
            m_ied = ied;
            break;
        }
    }
    if (m_ied == nullptr) {
        m_error = options.iedName.empty() ? "the SCL file has no IED" : "no IED named " + options.iedName;
        return -1;
    }
    m_iedName = AttrOr(m_ied, "name");
    // The server access point: the one named, else the first with a
    // Server. Its own name finds this device's ConnectedAP; the port letter
    // only chooses the file.
    CNode* serverAp = nullptr;
    for (CNode* ap : Children(m_ied, "AccessPoint")) {
        if (Child(ap, "Server") == nullptr) continue;
        if (options.accessPointName.empty() || AttrOr(ap, "name") == options.accessPointName) {
            serverAp = ap;
            break;
        }
    }
    if (serverAp == nullptr) {
        m_error = options.accessPointName.empty()
                      ? "IED " + m_iedName + " has no access point with a Server"
                      : "IED " + m_iedName + " has no access point " + options.accessPointName + " with a Server";
        return -1;
    }
    m_namingAp = serverAp;
    m_apName = AttrOr(serverAp, "name");
    m_portLetter = options.portLetter;
    if (m_portLetter.empty()) m_portLetter = FileNameForAccessPoint(m_apName).empty() ? "F" : m_apName;
    if (FileNameForAccessPoint(m_portLetter).empty()) {
        m_error = "port " + m_portLetter + " is not a module port (N, F, J, P or E): it names no IEC8ParDB file";
        return -1;
    }
    m_server = Child(serverAp, "Server");
    if (m_templates == nullptr) {
        m_error = "the SCL file has no DataTypeTemplates";
        return -1;
    }
    if (options.edition != 0) {
        m_image.edition = options.edition;
    } else {
        const std::string version = AttrOr(m_root, "version");
        m_image.edition = !version.empty() && std::atoi(version.c_str()) >= 2007 ? 2 : 1;
    }
    m_image.compKey = options.compKey;
    CNode* services = Child(serverAp, "Services");
    // Without a DynAssociation maximum the server serves one association.
    m_image.maxDynamicAssociation = AttrU32(Child(services, "DynAssociation"), "max", 1);

    // Domains, sorted for the domain index.
    const std::vector<CNode*> lds = Children(m_server, "LDevice");
    for (CNode* ld : lds) {
        const std::string d = DomainOf(ld);
        if (d.empty() || std::find(m_domainTable.begin(), m_domainTable.end(), d) != m_domainTable.end()) continue;
        m_domainTable.push_back(d);
    }
    std::sort(m_domainTable.begin(), m_domainTable.end());

    std::uint32_t nvls = 64;
    if (Child(services, "ConfDataSet") != nullptr && Child(services, "DynDataSet") != nullptr) {
        nvls = AttrU32(Child(services, "ConfDataSet"), "max", 0) + AttrU32(Child(services, "DynDataSet"), "max", 0);
    }
    const std::uint32_t journals =
        Child(services, "ConfLogControl") != nullptr ? AttrU32(Child(services, "ConfLogControl"), "max", 16) : 16;
    std::set<std::string> made;
    for (std::size_t i = 0; i < lds.size(); ++i) {
        const std::string d = DomainOf(lds[i]);
        if (d.empty()) continue;
        if (made.insert(d).second) {
            SParDbLd rec;
            rec.name = d;
            rec.maxVariables = static_cast<std::int32_t>(Children(lds[i], "LN").size() + 1);
            rec.maxNamedLists = static_cast<std::int32_t>(nvls);
            rec.maxJournals = static_cast<std::int32_t>(journals);
            rec.listed = 1;
            m_image.lds.push_back(rec);
        }
        if (InstantiateLDevice(lds[i], false, static_cast<int>(i)) != 0) {
            CallError(2055, 0, 100, "DoMapping: Error Initializing LDevice %s%s%s", m_iedName.c_str(),
                      AttrOr(lds[i], "inst").c_str(), XclLineNote(lds[i]).c_str());
        }
    }
    // Data sets, journals and control blocks, device by device.
    const std::size_t ownLns = m_lns.size();
    for (std::size_t i = 0; i < ownLns; ++i) {
        InstantiateDataSets(m_lns[i].node, m_lns[i].domain, m_lns[i].name);
    }
    for (std::size_t i = 0; i < ownLns; ++i) InstantiateLogs(m_lns[i].node, m_lns[i].domain, m_lns[i].name);
    for (std::size_t i = 0; i < ownLns; ++i) InstantiateControlBlocks(m_lns[i].node, m_lns[i]);
    InstantiateGOOSESubscriptions();
    LinkReports();
    // VMD-scope variables first, then each domain's.
    std::stable_sort(m_image.lnInsts.begin(), m_image.lnInsts.end(),
                     [](const SParDbLnInst& a, const SParDbLnInst& b) { return a.scope < b.scope; });
    TracePrintf("MMS Object-Directory done");
    return 0;
}

int CObjectDirectoryBuilder::InstantiateLDevice(CNode* ld, bool remote, int ldIndex)
{
    const std::string domain = DomainOf(ld);
    if (domain.empty()) return -1;
    CNode* ln0 = Child(ld, "LN0");
    int result = 0;
    // Paths without cif:aomPath: the logical device's position (1-based) in
    // its server, then the node's position among the device's children.
    auto pathOf = [&](CNode* ln, int childIndex) {
        std::vector<std::uint8_t> p = AomPath(ln);
        if (p.empty() && !remote) p = NumericPath({ldIndex + 1, childIndex + 1});
        return p;
    };
    if (ln0 != nullptr) {
        result = InstantiateLN(ln0, domain, remote, pathOf(ln0, ln0->GetIndexInParent()));
        if (result != 0) {
            CallError(3622, 0, 100, "DoMapping: Error Initializing LLN0 of LDevice %s (%s)%s", domain.c_str(),
                      m_why.c_str(), XclLineNote(ln0).c_str());
        }
    }
    for (int i = 0; i < ld->GetChildCount(); ++i) {
        CNode* c = ld->GetChild(i);
        if (!IsElement(c, "LN")) continue;
        result = InstantiateLN(c, domain, remote, pathOf(c, i));
        if (result != 0) {
            CallError(3623, 0, 100, "DoMapping: Error Initializing LN Child index %d of LDevice %s: %s (%s)%s", i,
                      domain.c_str(), LnName(c).c_str(), m_why.c_str(), XclLineNote(c).c_str());
        }
    }
    if (!remote) LinkHealth(domain, ld);
    return result;
}

int CObjectDirectoryBuilder::InstantiateLN(CNode* ln, const std::string& domain, bool remote,
                                           const std::vector<std::uint8_t>& path)
{
    SLnInfo info;
    info.domain = domain;
    info.name = LnName(ln);
    info.node = ln;
    info.remote = remote;
    info.path = path;
    for (const SLnInfo& other : m_lns) {
        if (other.domain == domain && other.name == info.name) return 0;  // already there (a shared remote node)
    }
    m_why.clear();
    if (CreateLNType(info) != 0) {
        if (m_why.empty()) m_why = "its type could not be composed";
        m_dropped.push_back({domain, info.name, m_why + XclLineNote(ln)});
        return -1;
    }
    AddLnVariable(domain, info.name, info.typeId);
    if (!remote) RegisterMapping(info);
    m_lns.push_back(std::move(info));
    return 0;
}

// ------------------------------------------------------------- type composer

struct CObjectDirectoryBuilder::SComponent {
    std::vector<SParDbElement> elements;
};

int CObjectDirectoryBuilder::CreateLNType(SLnInfo& info)
{
    CNode* lnType = FindLNodeType(info.node);
    info.lnType = lnType;
    if (lnType == nullptr) {
        CallError(2084, 0, 100, "DoMapping: Error LNodeType %s not Found%s", AttrOr(info.node, "lnType").c_str(),
                  XclLineNote(info.node).c_str());
        OptText id = Attr(info.node, "lnType");
        CNode* other = id ? ChildWith(m_templates, "LNodeType", "id", *id) : nullptr;
        m_why = !id ? "it has no lnType"
                : other != nullptr ? "its LNodeType " + *id + " is of class " + AttrOr(other, "lnClass") + ", not " +
                                         AttrOr(info.node, "lnClass")
                                   : "its LNodeType " + *id + " does not exist";
        return -1;
    }
    const std::vector<CNode*> dos = Children(lnType, "DO");
    if (dos.empty()) {
        CallError(2079, 0, 100, "DoMapping: Error No DO Found in LNType %s %s", AttrOr(lnType, "id").c_str(),
                  XclLineNote(lnType).c_str());
        m_why = "its LNodeType " + AttrOr(lnType, "id") + " has no data object";
        return -1;
    }
    SComponent comps[kFcCount];
    const std::uint32_t edition = m_image.edition;
    const bool isLn0 = info.node->IsKindOf(kClassLN0);
    auto append = [&](const std::string& fc, const std::string& row, const std::string& name) -> std::int32_t {
        const int f = FcIndex(fc);
        const int id = StaticRowId(row);
        if (f < 0 || id < 0) return -1;
        MmsKit::RtSpan src = MmsKit::StaticTypeElements(static_cast<std::uint32_t>(id));
        SComponent& c = comps[f];
        const auto at = static_cast<std::int32_t>(c.elements.size());
        for (const SRuntimeElement& e : src) c.elements.push_back(Copy(e));
        c.elements[static_cast<std::size_t>(at)].name = name;
        return at;
    };
    // A control block's leaf read and written through the main board: it
    // refers to its own name below the block's path, under its FC.
    auto referByName = [&](SParDbElement& element, const char* fc) {
        CNumIdPath rel;
        const std::int32_t id = Sid(*element.name);
        rel.AppendElement(tNumIdPathElement::StringIds(&id, 1));
        SParDbRtRef ref;
        ref.relativePath = Path(PathBytes(rel));
        ref.fc = static_cast<std::uint32_t>(Sid(fc));
        element.rtRef = static_cast<std::int32_t>(m_image.rtRefs.size());
        m_image.rtRefs.push_back(ref);
    };

    // Data objects: the rows of their CDC, and references for the mapping.
    std::vector<SFcRow> rows;
    for (CNode* d : dos) {
        const std::string doName = AttrOr(d, "name");
        CNode* doType = FindDOType(AttrOr(d, "type"));
        if (doType == nullptr) {
            CallError(2084, 0, 100, "DoMapping: Error DOType %s not Found%s", AttrOr(d, "type").c_str(),
                      XclLineNote(d).c_str());
            m_why = "the DOType " + AttrOr(d, "type") + " of its data object " + doName + " does not exist";
            return -1;
        }
        if (!RowsForCdc(doType, edition, rows)) {
            CallError(2078, 0, 100, "DoMapping: Error unknown CDC %s%s", AttrOr(doType, "cdc").c_str(),
                      XclLineNote(doType).c_str());
            TracePrintf("DO %s could not be added to LNodeType %s%s", doName.c_str(), AttrOr(lnType, "id").c_str(),
                        XclLineNote(d).c_str());
            m_why = "its data object " + doName + " is of CDC " + AttrOr(doType, "cdc") +
                    ", which has no MMS types here";
            return -1;
        }
        std::vector<std::pair<int, std::int32_t>> placed;  // FC index, first element
        for (const SFcRow& r : rows) {
            const std::int32_t at = append(r.fc, r.row, doName);
            if (at >= 0) placed.push_back({FcIndex(r.fc), at});
            if (at < 0) {
                CallError(2109, 0, 100, "DoMapping: Error with LNType creation for DO %s%s", doName.c_str(),
                          XclLineNote(d).c_str());
                m_why = "its data object " + doName + " needs the MMS type " + r.row + ", which does not exist";
                return -1;
            }
            if (info.remote || (MappedSlot(r.fc) < 0 && !ForwardedFc(r.fc))) continue;
            // Runtime references: the data object's structure and every
            // leaf below it, each leaf with the trigger options of its
            // attribute and its path of component names below the object.
            // Controls and edited settings get them too: their leaves are
            // read and written through the main board by these references.
            std::vector<SParDbElement>& els = comps[FcIndex(r.fc)].elements;
            const std::uint32_t fcSid = static_cast<std::uint32_t>(Sid(r.fc));
            std::vector<std::string> names;
            std::vector<std::uint8_t> trg;  // trigger options by depth
            // Per open structure or array below the object: whether it is
            // named (the unnamed element type of an array adds no name).
            std::vector<bool> named;
            std::uint8_t all = 0;
            const std::size_t head = static_cast<std::size_t>(at);
            std::size_t end = head + 1;
            for (int depth = 1; end < els.size() && depth > 0; ++end) {
                const SParDbElement& e = els[end];
                if (IsEnd(e.element.tag)) {
                    --depth;
                    if (!named.empty()) {
                        if (named.back()) {
                            names.pop_back();
                            trg.pop_back();
                        }
                        named.pop_back();
                    }
                    continue;
                }
                std::uint8_t t = trg.empty() ? 0 : trg.back();
                if (names.empty() && e.name) {
                    // Attribute of the data object (or of one of its SDOs).
                    CNode* da = ChildWith(doType, "DA", "name", *e.name);
                    if (da == nullptr) {
                        CNode* sdo = ChildWith(doType, "SDO", "name", *e.name);
                        CNode* sdoType = sdo != nullptr ? FindDOType(AttrOr(sdo, "type")) : nullptr;
                        std::uint8_t any = 0;
                        for (CNode* x : Children(sdoType, "DA")) {
                            if (AttrOr(x, "fc") == r.fc) any |= TrgOpsOf(x);
                        }
                        t = any;
                    } else {
                        t = TrgOpsOf(da);
                    }
                } else if (names.size() == 1 && e.name) {
                    // Attribute of an SDO.
                    CNode* sdo = ChildWith(doType, "SDO", "name", names.front());
                    CNode* sdoType = sdo != nullptr ? FindDOType(AttrOr(sdo, "type")) : nullptr;
                    CNode* da = ChildWith(sdoType, "DA", "name", *e.name);
                    if (da != nullptr) t = TrgOpsOf(da);
                }
                if (IsStart(e.element.tag)) {
                    ++depth;
                    named.push_back(e.name.has_value());
                    if (e.name) {
                        names.push_back(*e.name);
                        trg.push_back(t);
                    }
                    continue;
                }
                CNumIdPath rel;
                for (const std::string& n : names) {
                    const std::int32_t id = Sid(n);
                    rel.AppendElement(tNumIdPathElement::StringIds(&id, 1));
                }
                if (e.name) {
                    const std::int32_t id = Sid(*e.name);
                    rel.AppendElement(tNumIdPathElement::StringIds(&id, 1));
                }
                SParDbRtRef ref;
                ref.basePath = kNoPath;  // filled once the object's path is known
                ref.relativePath = Path(PathBytes(rel));
                ref.fc = fcSid;
                ref.trgOps = t;
                all |= t;
                els[end].rtRef = static_cast<std::int32_t>(m_image.rtRefs.size());
                m_image.rtRefs.push_back(ref);
            }
            SParDbRtRef head_ref;
            head_ref.fc = fcSid;
            head_ref.kind = els[head].element.tag == RtTag::StructStart ? 2 : 0;
            head_ref.trgOps = all;
            els[head].rtRef = static_cast<std::int32_t>(m_image.rtRefs.size());
            m_image.rtRefs.push_back(head_ref);
        }
        if (SetArrayCounts(doType, comps, placed) != 0) {
            TracePrintf("DO %s could not be added to LNodeType %s%s", doName.c_str(), AttrOr(lnType, "id").c_str(),
                        XclLineNote(d).c_str());
            m_why = "its data object " + doName + " (CDC " + AttrOr(doType, "cdc") +
                    ") lacks the attribute that gives its array length";
            return -1;
        }
    }

    // Control blocks of the node.
    const std::string ed = edition == 1 ? "_ED1" : "_ED2";
    if (isLn0) {
        if (Child(info.node, "SettingControl") != nullptr) {
            // The block's attributes are read and written through the main
            // board: each leaf refers to its name below the block's path.
            const std::int32_t at = append("SP", "SGCB_SP", "SGCB");
            std::vector<SParDbElement>& els = comps[FcIndex("SP")].elements;
            for (std::size_t k = static_cast<std::size_t>(at) + 1; at >= 0 && k < els.size(); ++k) {
                if (!els[k].name || IsEnd(els[k].element.tag) || els[k].element.tag == RtTag::StructStart) continue;
                referByName(els[k], "SP");
            }
        }
        for (CNode* g : Children(info.node, "GSEControl")) {
            const std::string name = AttrOr(g, "name");
            if (name.empty()) continue;
            const std::int32_t at = append("GO", "GCB_GO" + ed, name);
            if (at < 0) {
                TracePrintf("GoCB %s could not be added to LLN0%s", name.c_str(), XclLineNote(g).c_str());
                continue;
            }
            // GoEna is read and written through the main board: each leaf
            // refers to its name below the block's path (the GSE's).
            std::vector<SParDbElement>& els = comps[FcIndex("GO")].elements;
            for (std::size_t k = static_cast<std::size_t>(at) + 1, depth = 1; k < els.size() && depth > 0; ++k) {
                if (IsEnd(els[k].element.tag)) {
                    --depth;
                    continue;
                }
                if (IsStart(els[k].element.tag)) {
                    ++depth;
                    continue;
                }
                if (depth != 1 || !els[k].name) continue;
                referByName(els[k], "GO");
            }
        }
        for (CNode* s : Children(info.node, "SampledValueControl")) {
            const std::string name = AttrOr(s, "name");
            if (name.empty()) continue;
            if (AttrBool(s, "multicast", true)) {
                append("MS", "SVCB_MS" + ed, name);
            } else {
                append("US", "UVCB_US" + ed, name);
            }
        }
    }
    for (CNode* rc : Children(info.node, "ReportControl")) {
        const std::string name = AttrOr(rc, "name");
        if (name.empty()) continue;
        const bool buffered = AttrBool(rc, "buffered", false);
        // The report engine cannot bind a data set with a member outside
        // the server's types, and then does not create the block: such a
        // block is not offered at all.
        CNode* ds = Attr(rc, "datSet") ? ChildWith(info.node, "DataSet", "name", AttrOr(rc, "datSet")) : nullptr;
        const std::string unserved = ds != nullptr ? UnservedMember(ds) : std::string();
        if (!unserved.empty()) {
            TracePrintf("RCB %s could not be added to %s%s", name.c_str(), info.name.c_str(), XclLineNote(rc).c_str());
            m_droppedBlocks.push_back({info.domain, info.name + "$" + (buffered ? "BR" : "RP") + "$" + name,
                                       "its data set " + AttrOr(ds, "name") + " names " + unserved + XclLineNote(rc)});
            m_unservedReports.insert(rc);
            continue;
        }
        CNode* en = Child(rc, "RptEnabled");
        std::uint32_t count = AttrU32(en, "max", 1);
        if (count == 0) {
            CallError(4091, 0, 100, "CMmsObjectDirectory: ReportEnable.max has wrong value\n");
            count = 1;
        }
        for (std::uint32_t n = 1; n <= count; ++n) {
            char inst[140];
            std::snprintf(inst, sizeof inst, "%s%02u", name.c_str(), n);
            append(buffered ? "BR" : "RP", (buffered ? "BRCB_BR" : "URCB_RP") + ed, inst);
            if (edition == 1) append("EX", buffered ? "BRCB_EX" : "URCB_EX", inst);
        }
    }
    for (CNode* lc : Children(info.node, "LogControl")) {
        const std::string name = AttrOr(lc, "name");
        if (!name.empty()) append("LG", "LCB_LG" + ed, name);
    }

    // The whole type: a structure of the FC structures in their order.
    SParDbLnType type;
    type.typeId = m_nextTypeId;
    type.elements.push_back(Bound(RtTag::StructStart, nullptr));
    for (std::size_t f = 0; f < kFcCount; ++f) {
        if (comps[f].elements.empty()) continue;
        type.elements.push_back(Bound(RtTag::StructStart, kFcOrder[f]));
        for (SParDbElement& e : comps[f].elements) type.elements.push_back(std::move(e));
        type.elements.push_back(Bound(RtTag::StructEnd, nullptr));
    }
    type.elements.push_back(Bound(RtTag::StructEnd, nullptr));
    if (info.remote) PruneLNType(info, type);
    std::vector<SRuntimeElement> plain;
    plain.reserve(type.elements.size());
    for (const SParDbElement& e : type.elements) plain.push_back(e.element);
    if (MmsKit::LayoutRuntimeType(plain) != 0 || plain.size() > 10000) {
        CallError(2125, 0, 100, "DoMapping: New operator failed for completeRunTimeType%s",
                  XclLineNote(info.node).c_str());
        m_why = plain.size() > 10000 ? "its type has " + std::to_string(plain.size()) + " elements, more than 10000"
                                     : "its type could not be laid out";
        return -1;
    }
    for (std::size_t i = 0; i < plain.size(); ++i) type.elements[i].element = plain[i];
    if (m_nextTypeId > 498 + 9999) {
        m_why = "there is no free type number for it";
        return -1;
    }
    info.typeId = m_nextTypeId++;
    info.lnTypeIndex = static_cast<std::int32_t>(m_image.lnTypes.size());
    m_image.lnTypes.push_back(std::move(type));
    return 0;
}

// ------------------------------------------------------- array lengths

std::uint32_t CObjectDirectoryBuilder::GetElementCount(CNode* doType, CNode* element) const
{
    const std::string count = AttrOr(element, "count");
    if (count.empty()) return 0;
    if (std::isdigit(static_cast<unsigned char>(count[0]))) return static_cast<std::uint32_t>(std::strtoul(count.c_str(), nullptr, 10));
    // The count names an attribute of the same DOType: its first positive value.
    for (CNode* val : Children(ChildWith(doType, "DA", "name", count), "Val")) {
        const std::string text = val->GetContentAsString();
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str(), &end, 10);
        if (!text.empty() && end != nullptr && *end == '\0' && v > 0) return static_cast<std::uint32_t>(v);
    }
    return 0;
}

int CObjectDirectoryBuilder::SetArrayCounts(CNode* doType, SComponent* comps,
                                            const std::vector<std::pair<int, std::int32_t>>& placed) const
{
    const std::vector<SArrayRule> rules = ArrayRules(AttrOr(doType, "cdc"));
    for (const SArrayRule& rule : rules) {
        CNode* source = ChildWith(doType, rule.sdo ? "SDO" : "DA", "name", rule.source);
        if (source == nullptr) {
            if (rule.required) return -1;
            continue;
        }
        std::uint32_t count = GetElementCount(doType, source);
        if (count == 0) count = 1;
        for (const auto& [placedFc, at] : placed) {
            const auto fc = placedFc;  // clang before 16 cannot capture a structured binding
            if (std::find_if(rule.fcs.begin(), rule.fcs.end(), [&](const char* f) { return FcIndex(f) == fc; }) ==
                rule.fcs.end()) {
                continue;
            }
            std::vector<SParDbElement>& els = comps[fc].elements;
            const std::size_t end = EndOf(els, static_cast<std::size_t>(at));
            for (std::size_t k = static_cast<std::size_t>(at); k <= end; ++k) {
                if (els[k].element.tag != RtTag::ArrayStart || els[k].name != rule.array) continue;
                std::vector<SRuntimeElement> plain;
                const std::size_t arrayEnd = EndOf(els, k);
                for (std::size_t x = k; x <= arrayEnd; ++x) plain.push_back(els[x].element);
                if (MmsKit::SetArrayCount(plain, 0, static_cast<std::int32_t>(count)) == 0) {
                    for (std::size_t x = k; x <= arrayEnd; ++x) els[x].element = plain[x - k];
                }
                break;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------- pruned remote types

bool CObjectDirectoryBuilder::IsFcdaOfNode(CNode* fcda, CNode* node) const
{
    // The FCDA's logical node: in the LDevice of its ldInst (or of its data
    // set), LLN0 by class, else by prefix, class and instance.
    CNode* dsLd = Climb(fcda, kClassLDevice);
    CNode* nodeLd = Climb(node, kClassLDevice);
    if (dsLd == nullptr || nodeLd == nullptr) return false;
    const std::string ldInst = AttrOr(fcda, "ldInst", AttrOr(dsLd, "inst").c_str());
    if (AttrOr(nodeLd, "inst") != ldInst || Climb(dsLd, kClassIED) != Climb(nodeLd, kClassIED)) return false;
    const std::string cls = AttrOr(fcda, "lnClass");
    if (cls == "LLN0") return node->IsKindOf(kClassLN0);
    return !node->IsKindOf(kClassLN0) && AttrOr(node, "lnClass") == cls && AttrOr(node, "inst") == AttrOr(fcda, "lnInst") &&
           AttrOr(node, "prefix") == AttrOr(fcda, "prefix");
}

bool CObjectDirectoryBuilder::IsElementNeeded(const SLnInfo& info, const std::vector<std::string>& comps) const
{
    if (m_subscribedGse.empty() || m_subscribedFcda.empty()) return false;
    if (comps.empty()) return true;
    const std::string& fc = comps[0];
    const std::size_t n = comps.size();
    if (fc == "GO") {
        for (CNode* gc : m_subscribedGse) {
            if (n == 1 ? gc->GetParent() == info.node : (gc->GetParent() == info.node && AttrOr(gc, "name") == comps[1])) {
                return true;
            }
        }
    }
    if (fc == "EX" && n == 1 && m_image.edition == 1 && Child(info.node, "ReportControl") != nullptr) return true;
    for (CNode* f : m_subscribedFcda) {
        if (AttrOr(f, "fc") != fc || !IsFcdaOfNode(f, info.node)) continue;
        if (n == 1) return true;
        std::vector<std::string> want;
        for (const char* attr : {"doName", "daName"}) {
            const std::string text = AttrOr(f, attr);
            for (std::size_t at = 0; !text.empty();) {
                const std::size_t dot = text.find('.', at);
                want.push_back(text.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
                if (dot == std::string::npos) break;
                at = dot + 1;
            }
        }
        // Structures on the way to the member, the member and all inside it.
        const std::size_t common = std::min(n - 1, want.size());
        if (std::equal(comps.begin() + 1, comps.begin() + 1 + static_cast<long>(common), want.begin())) return true;
    }
    return false;
}

void CObjectDirectoryBuilder::PruneLNType(const SLnInfo& info, SParDbLnType& type) const
{
    // Component paths: $FC, $FC$DO, $FC$DO$DA ... (the outer structure has
    // none). An array is kept or dropped as a whole, so that its unnamed
    // elements always come with their start; an end follows its start.
    std::vector<SParDbElement> kept;
    std::vector<std::string> prefix;
    std::vector<bool> open;  // selection of each open structure start
    for (std::size_t i = 0; i < type.elements.size(); ++i) {
        const SParDbElement& e = type.elements[i];
        if (e.element.tag == RtTag::StructEnd) {
            if (!open.empty() && open.back()) kept.push_back(e);
            if (!open.empty()) open.pop_back();
            if (!prefix.empty() && i + 1 < type.elements.size()) prefix.pop_back();
            continue;
        }
        std::vector<std::string> comps = prefix;
        if (i > 0 && e.name) comps.push_back(*e.name);
        const bool selected = i == 0 || IsElementNeeded(info, comps);
        if (e.element.tag == RtTag::StructStart) {
            if (i > 0) prefix.push_back(e.name.value_or(""));
            open.push_back(selected);
            if (selected) kept.push_back(e);
            continue;
        }
        const std::size_t end = EndOf(type.elements, i);
        if (selected) kept.insert(kept.end(), type.elements.begin() + static_cast<long>(i),
                                  type.elements.begin() + static_cast<long>(end) + 1);
        i = end;
    }
    // FC structures left without components are dropped with their ends.
    std::vector<SParDbElement> compact;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i + 1 < kept.size() && kept[i].element.tag == RtTag::StructStart && kept[i + 1].element.tag == RtTag::StructEnd &&
            i > 0) {
            ++i;
            continue;
        }
        compact.push_back(kept[i]);
    }
    type.elements = std::move(compact);
}

// ----------------------------------------------------------- data mapping

std::vector<std::uint8_t> CObjectDirectoryBuilder::Extend(const std::vector<std::uint8_t>& path, std::int32_t number,
                                                          const std::string* name)
{
    CNumIdPath p;
    if (!p.SetFromCompressedBytes(path.data(), static_cast<std::uint32_t>(path.size()))) return {};
    bool ok = false;
    if (name != nullptr) {
        const std::int32_t id = Sid(*name);
        ok = p.AppendElement(tNumIdPathElement::StringIds(&id, 1));
    } else {
        ok = p.AppendElement(tNumIdPathElement::Numeric(number));
    }
    return ok ? PathBytes(p) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> CObjectDirectoryBuilder::ExtendIndexed(const std::vector<std::uint8_t>& path,
                                                                 const std::string& name, std::uint32_t index)
{
    // The index travels as the string id of its decimal text, as the data
    // type tree writes an indexed step.
    CNumIdPath p;
    if (!p.SetFromCompressedBytes(path.data(), static_cast<std::uint32_t>(path.size()))) return {};
    const std::int32_t ids[2] = {Sid(name), Sid(std::to_string(index))};
    return p.AppendElement(tNumIdPathElement::StringIds(ids, 2)) ? PathBytes(p) : std::vector<std::uint8_t>{};
}

std::size_t CObjectDirectoryBuilder::EndOf(const std::vector<SParDbElement>& elements, std::size_t index)
{
    if (!IsStart(elements[index].element.tag)) return index;
    int depth = 0;
    for (std::size_t k = index; k < elements.size(); ++k) {
        if (IsStart(elements[k].element.tag)) ++depth;
        if (IsEnd(elements[k].element.tag) && --depth == 0) return k;
    }
    return elements.size() - 1;
}

void CObjectDirectoryBuilder::RegisterMapping(SLnInfo& info)
{
    SParDbLnType& type = m_image.lnTypes[static_cast<std::size_t>(info.lnTypeIndex)];
    const std::string variable = info.domain + "/" + info.name;
    auto nodeFor = [&](const std::vector<std::uint8_t>& path) -> SParDbMappingData& {
        const std::string key(path.begin(), path.end());
        auto it = m_nodeByPath.find(key);
        if (it == m_nodeByPath.end()) {
            SParDbHashNode node;
            node.hash = PathHash(path);
            node.path = Path(path);
            node.mappingData = static_cast<std::int32_t>(m_image.mappingData.size());
            m_image.mappingData.emplace_back();
            m_image.hashNodes.push_back(node);
            it = m_nodeByPath.emplace(key, m_image.hashNodes.size() - 1).first;
        }
        return m_image.mappingData[static_cast<std::size_t>(m_image.hashNodes[it->second].mappingData)];
    };
    std::set<std::pair<std::string, std::string>> dttDone;
    for (const SParDbDttMappingEntry& d : m_image.dttMappingEntries) dttDone.insert({*d.typeName, *d.fcName});
    auto addEntry = [&](const std::vector<std::uint8_t>& path, int slot, const std::string& fc, std::size_t first,
                        std::size_t last, const std::string& dttType, std::vector<std::string> names) {
        SParDbMappingData& data = nodeFor(path);
        if (data.slots[static_cast<std::size_t>(slot)] != kNoRecord) return;
        SParDbMappingEntry entry;
        entry.variable = variable;
        entry.elementIndex = static_cast<std::uint32_t>(first);
        entry.elementCount = static_cast<std::uint32_t>(last - first + 1);
        if (!dttType.empty()) entry.dttType = dttType;
        entry.bitPosition = 0xFFFFFFFFu;
        data.slots[static_cast<std::size_t>(slot)] = static_cast<std::int32_t>(m_image.mappingEntries.size());
        m_image.mappingEntries.push_back(std::move(entry));
        m_entryKeys.push_back({variable, fc, std::move(names), Path(path)});
        if (IsStart(type.elements[first].element.tag) && !dttType.empty() && dttDone.insert({dttType, fc}).second) {
            // Slots sized to the leaves, child numbers left free: the loader
            // fills them from the data type tree.
            SParDbDttMappingEntry dtt;
            dtt.typeName = dttType;
            dtt.fcName = fc;
            std::uint32_t n = 0;
            for (std::size_t k = first; k <= last; ++k) {
                if (!IsStart(type.elements[k].element.tag) && !IsEnd(type.elements[k].element.tag)) ++n;
            }
            dtt.elements.assign(n, SParDbDttElementInfo{});
            m_image.dttMappingEntries.push_back(std::move(dtt));
        }
    };

    // An attribute the file declares in another FC than the one whose
    // structure holds it, where the node has no structure of the file's FC
    // for its data object (edition 2's APC stSeld of FC ST, which the rows
    // put in MX), is also mapped under its own path and the file's FC: the
    // main board reports it in the file's FC.
    std::set<std::pair<std::string, std::string>> heldObjects;  // FC, data object
    std::string heldFc;
    for (std::size_t k = 1, depth = 0; k + 1 < type.elements.size(); ++k) {
        const SParDbElement& x = type.elements[k];
        if (IsEnd(x.element.tag)) {
            if (depth > 0) --depth;
            continue;
        }
        if (depth == 0) heldFc = x.name.value_or("");
        if (depth == 1) heldObjects.insert({heldFc, x.name.value_or("")});
        if (IsStart(x.element.tag)) ++depth;
    }
    auto addMovedEntries = [&](std::size_t first, std::size_t last, CNode* doType, const std::string& doName,
                               const std::string& fc, const std::vector<std::uint8_t>& path) {
        for (std::size_t k = first + 1; k < last; k = EndOf(type.elements, k) + 1) {
            const std::string name = type.elements[k].name.value_or("");
            CNode* da = ChildWith(doType, "DA", "name", name);
            std::string daFc = AttrOr(da, "fc");
            if (daFc == "SE") daFc = "SG";
            const int daSlot = MappedSlot(daFc);
            if (da == nullptr || daFc == fc || daSlot < 0 || heldObjects.count({daFc, doName}) != 0) continue;
            const std::string bt = AttrOr(da, "bType");
            addEntry(Extend(path, 0, &name), daSlot, daFc, k, EndOf(type.elements, k),
                     bt == "Struct" || bt == "Enum" ? AttrOr(da, "type") : bt, {doName, name});
        }
    };

    // Walk the FC structures: every data object structure directly inside
    // a mapped FC gets an entry under its object's path.
    std::string fc;
    int depth = 0;
    for (std::size_t i = 1; i + 1 < type.elements.size(); ++i) {
        SParDbElement& e = type.elements[i];
        if (depth == 0 && e.element.tag == RtTag::StructStart) {
            fc = e.name.value_or("");
            depth = 1;
            continue;
        }
        if (depth == 1 && e.element.tag == RtTag::StructEnd) {
            depth = 0;
            continue;
        }
        if (depth != 1) continue;
        // Count the elements of this component.
        std::size_t last = i;
        if (IsStart(e.element.tag)) {
            int d = 0;
            for (last = i; last < type.elements.size(); ++last) {
                if (IsStart(type.elements[last].element.tag)) ++d;
                if (IsEnd(type.elements[last].element.tag) && --d == 0) break;
            }
        }
        const int slot = MappedSlot(fc);
        CNode* doNode = ChildWith(info.lnType, "DO", "name", e.name.value_or(""));
        CNode* doType = doNode != nullptr ? FindDOType(AttrOr(doNode, "type")) : nullptr;
        const std::string dataFc = fc == "SE" ? "SG" : fc;
        // Controls go to the main board even when the DOType declares no
        // control attributes (a status-only Mod): the board answers them
        // for the object's ctlModel, refusing with its AddCause.
        if ((slot >= 0 || ForwardedFc(fc)) && doType != nullptr && e.rtRef != kNoRecord &&
            (fc == "CO" || HasFcData(m_templates, doType, dataFc, false))) {
            // The object's path: the DOI's cif:aomPath, else the node's path
            // and the data object's 1-based position in its LNodeType.
            CNode* doi = ChildWith(info.node, "DOI", "name", *e.name);
            std::vector<std::uint8_t> path = AomPath(doi);
            if (path.empty() && !info.path.empty()) path = Extend(info.path, doNode->GetIndexInParent() + 1, nullptr);
            if (!path.empty()) {
                const std::uint32_t pathIndex = Path(path);
                for (std::size_t k = i; k <= last; ++k) {
                    if (type.elements[k].rtRef != kNoRecord) {
                        m_image.rtRefs[static_cast<std::size_t>(type.elements[k].rtRef)].basePath = pathIndex;
                    }
                }
                if (slot < 0) {
                    // Forwarded FCs have no mapping entry.
                } else if (Children(doType, "SDO").empty()) {
                    if (HasFcData(m_templates, doType, fc, true)) {
                        addEntry(path, slot, fc, i, last, AttrOr(doNode, "type"), {*e.name});
                    }
                } else {
                    // Each SDO with data of the FC and each attribute of the
                    // FC gets its own entry, under the object's path
                    // followed by the component's name. A component with a
                    // count of more than one is an array: each of its
                    // elements gets an entry, under the path ending in the
                    // component's name with the element's index, covering
                    // the array's element type (data set members name the
                    // array, so the entries are linked under its name).
                    auto addComponent = [&](std::size_t k, CNode* component, const std::string& name,
                                            const std::string& dttType) {
                        const std::uint32_t count = GetElementCount(doType, component);
                        const SParDbElement& at = type.elements[k];
                        if (count <= 1 || at.element.tag != RtTag::ArrayStart || k + 1 >= last) {
                            addEntry(Extend(path, 0, &name), slot, fc, k, EndOf(type.elements, k), dttType,
                                     {*e.name, name});
                            return;
                        }
                        const std::uint32_t n = std::min(count, static_cast<std::uint32_t>(std::max(at.element.value, 0)));
                        for (std::uint32_t m = 0; m < n; ++m) {
                            addEntry(ExtendIndexed(path, name, m), slot, fc, k + 1, EndOf(type.elements, k + 1), dttType,
                                     {*e.name, name});
                        }
                    };
                    for (std::size_t k = i + 1; k < last; k = EndOf(type.elements, k) + 1) {
                        const std::string name = type.elements[k].name.value_or("");
                        CNode* sdo = ChildWith(doType, "SDO", "name", name);
                        CNode* da = ChildWith(doType, "DA", "name", name);
                        if (sdo != nullptr) {
                            CNode* sdoType = FindDOType(AttrOr(sdo, "type"));
                            if (!HasFcData(m_templates, sdoType, fc, true)) continue;
                            addComponent(k, sdo, name, AttrOr(sdo, "type"));
                        } else if (da != nullptr) {
                            std::string f = AttrOr(da, "fc");
                            if (f == "SE") f = "SG";
                            if (f != fc) continue;
                            const std::string bt = AttrOr(da, "bType");
                            addComponent(k, da, name, bt == "Struct" || bt == "Enum" ? AttrOr(da, "type") : bt);
                        }
                    }
                }
                if (slot >= 0) addMovedEntries(i, last, doType, *e.name, fc, path);
            }
        }
        i = last;
    }
    // The logical node's own entry, without FC.
    if (!info.path.empty()) {
        addEntry(info.path, kNoFcSlot, "", 0, type.elements.size() - 1, "", {});
        m_image.mappingEntries.back().dttType = AttrOr(info.node, "lnType");
    }
    // The own GOOSE control blocks: their GO components under the GSE's path.
    if (info.node->IsKindOf(kClassLN0)) {
        for (CNode* g : Children(info.node, "GSEControl")) {
            const std::string name = AttrOr(g, "name");
            CNode* gse = name.empty() ? nullptr : FindAddressElement(g, "GSE", false);
            const std::vector<std::uint8_t> path = gse != nullptr ? AomPath(gse) : std::vector<std::uint8_t>{};
            if (path.empty()) continue;
            bool inGo = false;
            for (std::size_t k = 0; k < type.elements.size(); ++k) {
                const SParDbElement& e = type.elements[k];
                if (IsStart(e.element.tag) && e.name) {
                    if (*e.name == "GO") inGo = true;
                    else if (inGo && *e.name == name) {
                        for (std::size_t j = k; j <= EndOf(type.elements, k); ++j)
                            if (type.elements[j].rtRef != kNoRecord)
                                m_image.rtRefs[static_cast<std::size_t>(type.elements[j].rtRef)].basePath = Path(path);
                        break;
                    }
                }
            }
        }
    }
    // The setting-group control block: its SP component.
    if (CNode* sg = Child(info.node, "SettingControl"); sg != nullptr && info.node->IsKindOf(kClassLN0)) {
        std::vector<std::uint8_t> path = AomPath(sg);
        if (path.empty() && !info.path.empty()) path = Extend(info.path, sg->GetIndexInParent() + 1, nullptr);
        for (std::size_t k = 0; !path.empty() && k < type.elements.size(); ++k) {
            if (type.elements[k].name != "SGCB") continue;
            addEntry(path, MappedSlot("SP"), "SP", k, EndOf(type.elements, k), "", {"SGCB"});
            for (std::size_t j = k; j <= EndOf(type.elements, k); ++j) {
                if (type.elements[j].rtRef != kNoRecord)
                    m_image.rtRefs[static_cast<std::size_t>(type.elements[j].rtRef)].basePath = Path(path);
            }
        }
        if (!path.empty()) m_image.sgcbs.push_back(Path(path));
    }
}

// ------------------------------------------------ data sets and journals

void CObjectDirectoryBuilder::InstantiateDataSets(CNode* ln, const std::string& domain, const std::string& lnName)
{
    for (CNode* ds : Children(ln, "DataSet")) InstantiateDataSet(ds, domain, lnName);
}

int CObjectDirectoryBuilder::InstantiateDataSet(CNode* ds, const std::string& domain, const std::string& lnName)
{
    const std::string listName = lnName + "$" + AttrOr(ds, "name");
    const std::vector<CNode*> fcdas = Children(ds, "FCDA");
    if (fcdas.empty()) return -1;
    CNode* server = ds;
    while (server != nullptr && !IsElement(server, "Server")) server = server->GetParent();
    SParDbDataSet set;
    set.domain = domain;
    set.name = listName;
    bool ok = server != nullptr;
    CNode* refused = ds;  // the member the definition fails at, else the data set
    for (CNode* f : fcdas) {
        if (!ok) break;
        refused = f;
        SParDbMember m;
        std::string memberDomain, item;
        if (!MemberName(f, server, domain, lnName, memberDomain, item)) {
            ok = false;
            break;
        }
        m.domain = memberDomain;
        if (item.size() > ParDbFormat::kMaxMemberName || m.domain->size() > ParDbFormat::kMaxMemberName) {
            ok = false;
            break;
        }
        m.item = item;
        set.members.push_back(std::move(m));
    }
    if (ok) refused = ds;
    if (!ok || listName.size() > ParDbFormat::kMaxMemberName) {
        CallError(2159, 0, 100, "DoMapping: Error in DataSet definition %s/%s%s", domain.c_str(), listName.c_str(),
                  XclLineNote(refused).c_str());
        return -1;
    }
    for (const SParDbDataSet& other : m_image.dataSets) {
        if (other.domain == set.domain && other.name == set.name) {
            TracePrintf("DataSet %s/%s could not be added%s", domain.c_str(), listName.c_str(), XclLineNote(ds).c_str());
            return -1;
        }
    }
    m_image.dataSets.push_back(std::move(set));
    return 0;
}

bool CObjectDirectoryBuilder::MemberName(CNode* fcda, CNode* server, const std::string& domain,
                                         const std::string& lnName, std::string& memberDomain, std::string& item)
{
    if (OptText ldInst = Attr(fcda, "ldInst")) {
        CNode* ld = ChildWith(server, "LDevice", "inst", *ldInst);
        if (ld == nullptr) return false;
        memberDomain = DomainOf(ld);
    } else {
        memberDomain = domain;
    }
    const std::string fc = AttrOr(fcda, "fc");
    if (fc.empty() || Attr(fcda, "ix")) return false;
    if (OptText cls = Attr(fcda, "lnClass")) {
        item = *cls == "LLN0" ? std::string("LLN0") : AttrOr(fcda, "prefix") + *cls + AttrOr(fcda, "lnInst");
    } else {
        item = lnName;
    }
    item += "$" + fc;
    if (OptText d = Attr(fcda, "doName")) {
        item += "$" + *d;
        if (OptText a = Attr(fcda, "daName")) item += "$" + *a;
    }
    std::replace(item.begin(), item.end(), '.', '$');
    return true;
}

void CObjectDirectoryBuilder::InstantiateLogs(CNode* ln, const std::string& domain, const std::string& lnName)
{
    for (CNode* log : Children(ln, "Log")) {
        const std::string name = AttrOr(log, "name");
        if (name.empty()) continue;
        SParDbLog l;
        l.domain = domain;
        l.name = lnName + "$" + name;
        m_image.logs.push_back(std::move(l));
    }
}

// ------------------------------------------------------- control blocks

void CObjectDirectoryBuilder::InstantiateControlBlocks(CNode* ln, const SLnInfo& info)
{
    if (ln->IsKindOf(kClassLN0)) {
        for (CNode* g : Children(ln, "GSEControl")) {
            const std::string type = AttrOr(g, "type", "GOOSE");
            if (!AttrOr(g, "name").empty() && type == "GOOSE") InstantiateGoCB(g, info.domain, false);
        }
        for (CNode* s : Children(ln, "SampledValueControl")) {
            if (!AttrOr(s, "name").empty()) InstantiateSvCB(s, info.domain);
        }
    }
    for (CNode* rc : Children(ln, "ReportControl")) {
        if (!AttrOr(rc, "name").empty() && m_unservedReports.count(rc) == 0) InstantiateReport(rc, info);
    }
    for (CNode* lc : Children(ln, "LogControl")) {
        if (!AttrOr(lc, "name").empty()) InstantiateLCB(lc, info);
    }
}

void CObjectDirectoryBuilder::InstantiateReport(CNode* rc, const SLnInfo& info)
{
    const std::string name = AttrOr(rc, "name");
    const bool buffered = AttrBool(rc, "buffered", false);
    OptText dataSet;
    if (OptText ds = Attr(rc, "datSet")) {
        const std::string list = info.name + "$" + *ds;
        for (const SParDbDataSet& d : m_image.dataSets) {
            if (d.domain == info.domain && d.name == list) dataSet = list;
        }
        if (!dataSet) {
            CallError(2165, 0, 100, "DoMapping: Referenced DataSet %s%s not found in InstantiateReport%s",
                      info.domain.c_str(), list.c_str(), XclLineNote(rc).c_str());
        }
    }
    CNode* en = Child(rc, "RptEnabled");
    std::uint32_t count = AttrU32(en, "max", 1);
    if (count == 0) count = 1;
    const std::vector<CNode*> clients = Children(en, "ClientLN");
    std::array<std::uint8_t, 2> opt{0x02, 0x00};
    if (CNode* of = Child(rc, "OptFields")) {
        // Every attribute sets or clears the bit it names; bufOvfl keeps its
        // default (set) when it is absent.
        auto bit = [&](const char* attr, int byte, std::uint8_t mask, bool fallback) {
            if (AttrBool(of, attr, fallback)) {
                opt[byte] |= mask;
            } else {
                opt[byte] &= static_cast<std::uint8_t>(~mask);
            }
        };
        bit("seqNum", 0, 0x40, false);
        bit("timeStamp", 0, 0x20, false);
        bit("reasonCode", 0, 0x10, false);
        bit("dataSet", 0, 0x08, false);
        bit("dataRef", 0, 0x04, false);
        bit("bufOvfl", 0, 0x02, true);
        bit("entryID", 0, 0x01, false);
        bit("configRef", 1, 0x80, false);
    }
    const std::uint8_t trgOps = ReportTrgOps(Child(rc, "TrgOps"), 0x04);
    OptText maxMem = Attr(rc, "cif:maxMemPct");
    const std::string kind = buffered ? "BR" : "RP";
    for (std::uint32_t n = 1; n <= count; ++n) {
        char text[200];
        SParDbRcb r;
        r.lnDomain = info.domain;
        r.lnName = info.name;
        std::snprintf(text, sizeof text, "%s/%s$%s$%s%02u", info.domain.c_str(), info.name.c_str(), kind.c_str(),
                      name.c_str(), n);
        r.name = text;
        std::snprintf(text, sizeof text, "%s_%s_%s_%s%02u", DomainIndexName(info.domain).c_str(), info.name.c_str(),
                      kind.c_str(), name.c_str(), n);
        if (std::strlen(text) > ParDbFormat::kMaxMemberName || r.name->size() > 128) {
            TracePrintf("RCB %s/%s initlialization failed%s", info.name.c_str(), name.c_str(), XclLineNote(rc).c_str());
            continue;
        }
        r.alias = text;
        AddLnVariable("", text, buffered ? 486u : 483u);
        if (dataSet) {
            r.dataSetDomain = info.domain;
            r.dataSetName = dataSet;
        }
        r.kind = buffered ? 1 : 2;
        r.rptId = AttrOr(rc, "rptID");
        if (r.rptId->size() > ParDbFormat::kMaxRptId) r.rptId->resize(ParDbFormat::kMaxRptId);
        r.optFlds = opt;
        r.bufTm = AttrU32(rc, "bufTime", 0);
        r.trgOps = trgOps;
        r.intgPd = AttrU32(rc, "intgPd", 0);
        r.confRev = AttrU32(rc, "confRev", 0);
        if (n <= clients.size()) {
            const std::string ip = ClientAddress(clients[n - 1]);
            if (!ip.empty()) r.reservedClient = ip;
        }
        if (maxMem) {
            r.memoryShare = std::strtof(maxMem->c_str(), nullptr) / static_cast<float>(count);
        } else if (buffered) {
            CallError(4579, 0, 100, "CMmsObjectDirectory: No memory configured for BRCB.");
        }
        m_image.rcbs.push_back(std::move(r));
    }
}

std::string CObjectDirectoryBuilder::ClientAddress(CNode* clientLn) const
{
    // From the first subnetwork where this device's access point has an IP
    // address on, the first IP address of an access point of the client IED.
    auto ipOf = [](CNode* cap) -> std::string {
        for (CNode* p : Children(Child(cap, "Address"), "P")) {
            if (AttrOr(p, "type") == "IP") return p->GetContentAsString();
        }
        return "";
    };
    const std::string ied = AttrOr(clientLn, "iedName");
    const std::vector<CNode*> subs = Children(Child(m_root, "Communication"), "SubNetwork");
    bool fromHere = false;
    for (CNode* sub : subs) {
        for (CNode* cap : Children(sub, "ConnectedAP")) {
            if (AttrOr(cap, "iedName") == m_iedName && AttrOr(cap, "apName") == m_apName && !ipOf(cap).empty()) {
                fromHere = true;
            }
        }
        if (!fromHere) continue;
        for (CNode* cap : Children(sub, "ConnectedAP")) {
            if (AttrOr(cap, "iedName") != ied) continue;
            const std::string ip = ipOf(cap);
            if (!ip.empty()) return ip;
        }
    }
    return "";
}

void CObjectDirectoryBuilder::InstantiateLCB(CNode* lc, const SLnInfo& info)
{
    const std::string name = AttrOr(lc, "name");
    SParDbLogControl l;
    l.domain = info.domain;
    l.name = info.name + "$LG$" + name;
    const std::size_t limit = m_image.edition == 1 ? ParDbFormat::kMaxReferenceEd1 : ParDbFormat::kMaxReference;
    if (OptText ds = Attr(lc, "datSet")) {
        const std::string list = info.name + "$" + *ds;
        bool found = false;
        for (const SParDbDataSet& d : m_image.dataSets) found = found || (d.domain == info.domain && d.name == list);
        if (!found) {
            CallError(m_image.edition == 1 ? 2340 : 5563, 0, 100,
                      "DoMapping: Referenced DataSet %s%s not found in InstantiateLCB%s", info.domain.c_str(),
                      list.c_str(), XclLineNote(lc).c_str());
        }
        l.datSet = (info.domain + "/" + list).substr(0, limit);
    } else {
        l.datSet = "";
    }
    l.intgPd = AttrU32(lc, "intgPd", 0);
    l.bufTm = AttrU32(lc, "bufTime", 0);
    l.trgOps = ReportTrgOps(Child(lc, "TrgOps"), 0x00);
    std::string journal;
    const std::string cls = AttrOr(lc, "lnClass", "LLN0");
    if (cls != "LLN0") {
        journal = AttrOr(lc, "prefix") + cls + AttrOr(lc, "lnInst") + "$" + AttrOr(lc, "logName");
    } else {
        journal = "LLN0$" + AttrOr(lc, "logName");
    }
    std::string domain = info.domain;
    if (OptText ldInst = Attr(lc, "ldInst")) domain = DomainOf(ChildWith(m_server, "LDevice", "inst", *ldInst));
    l.logRef = "";
    for (const SParDbLog& log : m_image.logs) {
        if (log.domain == domain && log.name == journal) l.logRef = (domain + "/" + journal).substr(0, limit);
    }
    m_image.logControls.push_back(std::move(l));
}

CNode* CObjectDirectoryBuilder::FindAddressElement(CNode* control, const char* element, bool remote) const
{
    CNode* ld = Climb(control, kClassLDevice);
    CNode* ied = Climb(control, kClassIED);
    CNode* comm = Child(m_root, "Communication");
    if (ld == nullptr || ied == nullptr || comm == nullptr) return nullptr;
    // This device's subnetwork: the one holding its naming access point.
    CNode* own = nullptr;
    for (CNode* sub : Children(comm, "SubNetwork")) {
        for (CNode* cap : Children(sub, "ConnectedAP")) {
            if (own == nullptr && AttrOr(cap, "iedName") == m_iedName && AttrOr(cap, "apName") == m_apName) own = sub;
        }
    }
    if (own == nullptr) return nullptr;
    const std::string iedName = AttrOr(ied, "name");
    for (CNode* cap : Children(own, "ConnectedAP")) {
        if (AttrOr(cap, "iedName") != iedName) continue;
        if (!remote && AttrOr(cap, "apName") != m_apName) continue;
        for (CNode* found : Children(cap, element)) {
            if (AttrOr(found, "ldInst") == AttrOr(ld, "inst") && AttrOr(found, "cbName") == AttrOr(control, "name")) {
                return found;
            }
        }
    }
    return nullptr;
}

int CObjectDirectoryBuilder::InstantiateGoCB(CNode* gc, const std::string& domain, bool remote)
{
    const std::string name = AttrOr(gc, "name");
    const std::size_t limit = m_image.edition == 1 ? ParDbFormat::kMaxReferenceEd1 : ParDbFormat::kMaxReference;
    SParDbGoCb g;
    g.domain = domain;
    g.name = "LLN0$GO$" + name;
    g.extensionName = DomainIndexName(domain) + "_LLN0_GO_" + name;
    std::uint8_t nds = 0;
    if (OptText ds = Attr(gc, "datSet")) {
        bool found = false;
        for (const SParDbDataSet& d : m_image.dataSets) found = found || (d.domain == domain && d.name == "LLN0$" + *ds);
        if (!found) {
            CallError(m_image.edition == 1 ? 2193 : 5562, 0, 100,
                      "DoMapping: Referenced DataSet %s%s not found in InstantiateGoCB%s", domain.c_str(),
                      ("LLN0$" + *ds).c_str(), XclLineNote(gc).c_str());
            nds = 1;
        }
        g.datSet = (domain + "/LLN0$" + *ds).substr(0, limit);
        if (remote) g.subscribedDataSet = "LLN0$" + *ds;
    } else {
        nds = 1;
    }
    const std::string appId = AttrOr(gc, "appID");
    if (nds == 1 || appId.empty()) {
        nds = 1;
    } else {
        g.goId = appId.substr(0, limit);
    }
    if (nds == 0) {
        if (OptText rev = Attr(gc, "confRev")) {
            g.confRev = AttrU32(gc, "confRev", 0);
        } else {
            nds = 1;
        }
    }
    if (CNode* gse = FindAddressElement(gc, "GSE", remote)) {
        const std::vector<std::uint8_t> path = AomPath(gse);
        if (!remote && !path.empty()) g.path = Path(path);
        g.minTime = 2;
        g.maxTime = 1000;
        if (nds == 0) {
            const std::string mn = Child(gse, "MinTime") ? Child(gse, "MinTime")->GetContentAsString() : "";
            const std::string mx = Child(gse, "MaxTime") ? Child(gse, "MaxTime")->GetContentAsString() : "";
            if (!mn.empty()) g.minTime = static_cast<std::uint32_t>(std::strtoul(mn.c_str(), nullptr, 10));
            if (!mx.empty()) g.maxTime = static_cast<std::uint32_t>(std::strtoul(mx.c_str(), nullptr, 10));
        }
        if (nds == 0 && !ReadMacAddress(gse, g.mac)) nds = 1;
        if (nds == 0) ReadVlanAndAppId(gse, g.vlan, g.appId);
    }
    g.ndsCom = nds;
    g.subscription = remote ? 1 : 0;
    AddLnVariable("", *g.extensionName, 490);
    m_image.goCbs.push_back(std::move(g));
    return 0;
}

void CObjectDirectoryBuilder::InstantiateGOOSESubscriptions()
{
    std::vector<CNode*> sources;
    for (CNode* ld : Children(m_server, "LDevice")) {
        std::vector<CNode*> nodes = Children(ld, "LN");
        if (CNode* ln0 = Child(ld, "LN0")) nodes.insert(nodes.begin(), ln0);
        for (CNode* ln : nodes) {
            for (CNode* inputs : Children(ln, "Inputs")) {
                for (CNode* x : Children(inputs, "ExtRef")) {
                    if (AttrOr(x, "serviceType") != "GOOSE") continue;
                    // The publishing block: IED, LDevice of srcLDInst (or ldInst), LN0, GSEControl.
                    CNode* ied = ChildWith(m_root, "IED", "name", AttrOr(x, "iedName"));
                    CNode* gc = nullptr;
                    for (CNode* ap : Children(ied, "AccessPoint")) {
                        CNode* srv = Child(ap, "Server");
                        CNode* sld = ChildWith(srv, "LDevice", "inst", AttrOr(x, "srcLDInst", AttrOr(x, "ldInst").c_str()));
                        if (sld == nullptr) continue;
                        if (Attr(x, "srcLNClass") && AttrOr(x, "srcLNClass") != "LLN0") continue;
                        gc = ChildWith(Child(sld, "LN0"), "GSEControl", "name", AttrOr(x, "srcCBName"));
                        if (gc != nullptr) break;
                    }
                    if (gc == nullptr) {
                        CallError(2230, 0, 100,
                                  "DoMapping:InstantiateGOOSESubscriptions Couldn't identify GSE associated to ExtRef%s",
                                  XclLineNote(x).c_str());
                        continue;
                    }
                    SParDbExtRef ref;
                    ref.srcCbName = Attr(x, "srcCBName");
                    ref.aomPath = Path(AomPath(x));
                    ref.doName = Attr(x, "doName");
                    ref.daName = Attr(x, "daName");
                    ref.intAddr = Attr(x, "intAddr");
                    ref.iedName = Attr(x, "iedName");
                    ref.srcLdInst = Attr(x, "srcLDInst");
                    m_image.extRefs.push_back(std::move(ref));
                    if (FindAddressElement(gc, "GSE", true) != nullptr &&
                        std::find(sources.begin(), sources.end(), gc) == sources.end()) {
                        sources.push_back(gc);
                    }
                }
            }
        }
    }
    // What the subscriptions need of the publishers' nodes (PruneLNType).
    m_subscribedGse = sources;
    for (CNode* gc : sources) {
        for (CNode* d : Children(gc->GetParent(), "DataSet")) {
            if (AttrOr(d, "name") != AttrOr(gc, "datSet")) continue;
            for (CNode* f : Children(d, "FCDA")) m_subscribedFcda.push_back(f);
        }
    }
    for (CNode* gc : sources) {
        CNode* ln0 = gc->GetParent();
        CNode* ld = Climb(gc, kClassLDevice);
        const std::string domain = DomainOf(ld);
        bool known = false;
        for (const SParDbLd& d : m_image.lds) known = known || d.name == domain;
        if (!known) {
            SParDbLd rec;
            rec.name = domain;
            rec.maxVariables = static_cast<std::int32_t>(Children(ld, "LN").size() + 1);
            rec.maxNamedLists = 64;
            rec.maxJournals = 0;
            rec.listed = 0;
            m_image.lds.push_back(rec);
        }
        // The publisher's LLN0 and every node its data set refers to.
        CNode* ds = nullptr;
        for (CNode* d : Children(ln0, "DataSet")) {
            if (AttrOr(d, "name") == AttrOr(gc, "datSet")) ds = d;
        }
        if (ds == nullptr) {
            CallError(2231, 0, 100,
                      "DoMapping:InstantiateGOOSESubscriptions Couldn't identify DataSet referenced by GSEControl%s",
                      XclLineNote(gc).c_str());
            continue;
        }
        if (InstantiateLN(ln0, domain, true, {}) != 0) {
            CallError(2255, 0, 100, "DoMapping: InstantiateGOOSESubscriptions could not instantiate remote LN%s",
                      XclLineNote(ln0).c_str());
        }
        for (CNode* f : Children(ds, "FCDA")) {
            const std::string cls = AttrOr(f, "lnClass");
            if (cls.empty() || cls == "LLN0") continue;
            CNode* fld = Attr(f, "ldInst") ? ChildWith(ld->GetParent(), "LDevice", "inst", AttrOr(f, "ldInst")) : ld;
            CNode* node = nullptr;
            for (CNode* ln : Children(fld, "LN")) {
                if (AttrOr(ln, "lnClass") == cls && AttrOr(ln, "inst") == AttrOr(f, "lnInst") &&
                    AttrOr(ln, "prefix") == AttrOr(f, "prefix")) {
                    node = ln;
                }
            }
            if (node == nullptr) {
                CallError(2232, 0, 100,
                          "DoMapping:InstantiateGOOSESubscriptions Couldn't identify LNBase referenced by FCDA%s",
                          XclLineNote(f).c_str());
                continue;
            }
            if (InstantiateLN(node, DomainOf(fld), true, {}) != 0) {
                CallError(2255, 0, 100, "DoMapping: InstantiateGOOSESubscriptions could not instantiate remote LN%s",
                          XclLineNote(node).c_str());
            }
        }
        if (InstantiateDataSet(ds, domain, "LLN0") != 0) {
            CallError(2261, 0, 100, "DoMapping: InstantiateGOOSESubscriptions could not instantiate remote DataSet%s",
                      XclLineNote(ds).c_str());
        }
        if (InstantiateGoCB(gc, domain, true) != 0) {
            CallError(2306, 0, 100, "DoMapping: InstantiateGOOSESubscriptions could not instantiate remote GoCB%s",
                      XclLineNote(gc).c_str());
        }
    }
}

void CObjectDirectoryBuilder::InstantiateSvCB(CNode* svc, const std::string& domain)
{
    const std::string name = AttrOr(svc, "name");
    const std::size_t limit = m_image.edition == 1 ? ParDbFormat::kMaxReferenceEd1 : ParDbFormat::kMaxReference;
    SParDbSvCb v;
    v.domain = domain;
    v.name = (AttrBool(svc, "multicast", true) ? "LLN0$MS$" : "LLN0$US$") + name;
    v.svId = AttrOr(svc, "smvID").substr(0, limit);
    if (OptText ds = Attr(svc, "datSet")) {
        bool found = false;
        for (const SParDbDataSet& d : m_image.dataSets)
            found = found || (d.domain == domain && d.name == "LLN0$" + *ds);
        if (!found) {
            CallError(kErrSvCbDataSet, 0, 100, "DoMapping: Referenced DataSet %s%s not found in InstantiateSvCB%s",
                      domain.c_str(), ("LLN0$" + *ds).c_str(), XclLineNote(svc).c_str());
        }
        v.datSet = (domain + "/LLN0$" + *ds).substr(0, limit);
    }
    v.confRev = AttrU32(svc, "confRev", 0);
    // SmpRate and noASDU are 16-bit in MMS: a larger value is reported and
    // served as 0, never cut to another number.
    auto u16 = [&](const char* attr, std::uint16_t& out) {
        const std::uint32_t value = AttrU32(svc, attr, 0);
        if (value <= 0xFFFF) {
            out = static_cast<std::uint16_t>(value);
            return;
        }
        CallError(kErrSvCbValue, 0, 100, "DoMapping: SMV %s/%s: %s %u exceeds 65535%s", domain.c_str(),
                  name.c_str(), attr, value, XclLineNote(svc).c_str());
    };
    u16("smpRate", v.smpRate);
    u16("nofASDU", v.noAsdu);
    const std::string smpMod = AttrOr(svc, "smpMod", "SmpPerPeriod");
    if (smpMod == "SmpPerSec") {
        v.smpMod = 1;
    } else if (smpMod == "SecPerSmp") {
        v.smpMod = 2;
    } else if (smpMod != "SmpPerPeriod") {
        CallError(kErrSvCbValue, 0, 100,
                  "DoMapping: SMV %s/%s: smpMod %s is none of SmpPerPeriod, SmpPerSec, SecPerSmp%s", domain.c_str(),
                  name.c_str(), smpMod.c_str(), XclLineNote(svc).c_str());
    }
    // OptFlds, first bit first: refresh-time, sample-synchronized (reserved
    // from edition 2 on), sample-rate, data-set, security.
    if (CNode* opts = Child(svc, "SmvOpts")) {
        const struct {
            const char* attr;
            std::uint8_t bit;
        } bits[] = {{"refreshTime", 0x80}, {"sampleSynchronized", 0x40}, {"sampleRate", 0x20}, {"dataSet", 0x10},
                    {"security", 0x08}};
        for (const auto& b : bits) {
            if (b.bit == 0x40 && m_image.edition != 1) continue;
            if (AttrBool(opts, b.attr, false)) v.optFlds |= b.bit;
        }
    }
    if (CNode* smv = FindAddressElement(svc, "SMV", false)) {
        if (!ReadMacAddress(smv, v.mac)) {
            CallError(kErrSvCbValue, 0, 100, "DoMapping: SMV %s/%s: MAC-Address missing or not hexadecimal%s",
                      domain.c_str(), name.c_str(), XclLineNote(smv).c_str());
        }
        ReadVlanAndAppId(smv, v.vlan, v.appId);
    }
    m_image.svCbs.push_back(std::move(v));
}

// ------------------------------------------------------ report linking

void CObjectDirectoryBuilder::LinkReports()
{
    for (SParDbRcb& rcb : m_image.rcbs) {
        if (!rcb.dataSetName) continue;
        const SParDbDataSet* ds = nullptr;
        for (const SParDbDataSet& d : m_image.dataSets) {
            if (d.domain == rcb.dataSetDomain && d.name == rcb.dataSetName) ds = &d;
        }
        if (ds == nullptr) continue;
        for (std::size_t m = 0; m < ds->members.size(); ++m) {
            // Member "LN$FC$DO$..." against every entry of that node and FC.
            const std::string& item = *ds->members[m].item;
            std::vector<std::string> parts;
            for (std::size_t at = 0;;) {
                const std::size_t next = item.find('$', at);
                parts.push_back(item.substr(at, next == std::string::npos ? std::string::npos : next - at));
                if (next == std::string::npos) break;
                at = next + 1;
            }
            if (parts.size() < 2 || MappedSlot(parts[1]) < 0) continue;
            const std::string variable = *ds->members[m].domain + "/" + parts[0];
            const std::vector<std::string> member(parts.begin() + 2, parts.end());
            for (std::size_t e = 0; e < m_entryKeys.size(); ++e) {
                const SEntryKey& key = m_entryKeys[e];
                if (key.variable != variable || key.fc != parts[1]) continue;
                const std::size_t common = std::min(member.size(), key.names.size());
                if (!std::equal(member.begin(), member.begin() + static_cast<long>(common), key.names.begin())) continue;
                SParDbMappingEntry& entry = m_image.mappingEntries[e];
                std::uint32_t offset = 0;
                if (member.size() > key.names.size()) {
                    // The member lies inside the entry: its position there.
                    const SParDbLnInst* var = nullptr;
                    for (const SParDbLnInst& v : m_image.lnInsts) {
                        if (v.domain == *ds->members[m].domain && v.name == parts[0]) var = &v;
                    }
                    const SParDbLnType* type = nullptr;
                    for (const SParDbLnType& t : m_image.lnTypes) {
                        if (var != nullptr && t.typeId == var->typeId) type = &t;
                    }
                    if (type == nullptr) continue;
                    std::size_t at = entry.elementIndex;
                    bool found = true;
                    for (std::size_t level = key.names.size(); found && level < member.size(); ++level) {
                        found = false;
                        const std::size_t end = EndOf(type->elements, at);
                        for (std::size_t k = at + 1; k < end; k = EndOf(type->elements, k) + 1) {
                            if (type->elements[k].name == member[level]) {
                                at = k;
                                found = true;
                                break;
                            }
                        }
                    }
                    if (!found) continue;
                    offset = static_cast<std::uint32_t>(at - entry.elementIndex);
                }
                entry.reportEntries.push_back({rcb.name, static_cast<std::uint32_t>(m), offset});
                rcb.linked = 1;
            }
        }
    }
}

void CObjectDirectoryBuilder::LinkHealth(const std::string& domain, CNode* ld)
{
    // The LLN0 Health entry summarises the Health of every node of the
    // device: member count = the device's children, its own path as summary
    // reference, bit 0; each node's Health points at it with its child index.
    auto healthOf = [&](const std::string& lnName) -> std::int32_t {
        for (std::size_t e = 0; e < m_entryKeys.size(); ++e) {
            const SEntryKey& k = m_entryKeys[e];
            if (k.variable == domain + "/" + lnName && k.fc == "ST" && k.names.size() == 1 && k.names[0] == "Health") {
                return static_cast<std::int32_t>(e);
            }
        }
        return kNoRecord;
    };
    const std::int32_t summary = healthOf("LLN0");
    if (summary == kNoRecord) return;
    SParDbMappingEntry& top = m_image.mappingEntries[static_cast<std::size_t>(summary)];
    top.memberCount = static_cast<std::uint32_t>(ld->GetChildCount());
    top.summaryPath = m_entryKeys[static_cast<std::size_t>(summary)].path;
    top.bitPosition = 0;
    for (int i = 0; i < ld->GetChildCount(); ++i) {
        CNode* c = ld->GetChild(i);
        if (!IsElement(c, "LN")) continue;
        const std::int32_t e = healthOf(LnName(c));
        if (e == kNoRecord) continue;
        m_image.mappingEntries[static_cast<std::size_t>(e)].summaryPath = top.summaryPath;
        m_image.mappingEntries[static_cast<std::size_t>(e)].bitPosition = static_cast<std::uint32_t>(i);
    }
}

}  // namespace MMS
