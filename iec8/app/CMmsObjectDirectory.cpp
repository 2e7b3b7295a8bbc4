#include "CMmsObjectDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "CIec61850Diagnosis.h"
#include "BerValues.h"
#include "CallError.h"
#include "MmsComponentValues.h"

namespace MMS {

namespace {

std::atomic<std::uint32_t> g_edition{1};

// Unsigned decimal number of a settings text (0 for none or no digits).
std::uint32_t Decimal(const std::string& text)
{
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* Text(const OptText& t) { return t ? t->c_str() : nullptr; }

}  // namespace

const SAppSetting* FindSetting(const TAppSettings& settings, const char* name)
{
    for (const SAppSetting& s : settings)
        if (s.name == name) return &s;
    return nullptr;
}

int ParseOsiSelector(const std::string& text, SOsiSelector& selector)
{
    // The length counts two characters per byte, so the text is read as two
    // hexadecimal digits per byte (a decimal reading would turn "0100" into
    // the byte pair 00 64).
    if (text.size() % 2 != 0 || text.size() > 2 * sizeof selector.bytes) return -1;
    SOsiSelector parsed;
    parsed.length = static_cast<std::uint8_t>(text.size() / 2);
    for (std::size_t i = 0; i < parsed.length; ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return -1;
        parsed.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    selector = parsed;
    return 0;
}

SLocalAddress LocalAddressOf(const MmsKit::Iso::IsoAddress& kit)
{
    SLocalAddress a;
    auto take = [](const std::vector<std::uint8_t>& from, SOsiSelector& to) {
        to.length = static_cast<std::uint8_t>(std::min(from.size(), sizeof to.bytes));
        std::copy_n(from.begin(), to.length, to.bytes);
    };
    take(kit.psel, a.pSel);
    take(kit.ssel, a.sSel);
    take(kit.tsel, a.tSel);
    std::vector<std::uint32_t> arcs;
    if (!kit.ae.apTitle.empty() && MmsKit::DecodeObjectIdentifier(kit.ae.apTitle, arcs) == MmsKit::BerStatus::Ok &&
        arcs.size() <= 16) {
        a.apTitlePresent = true;
        a.arcCount = static_cast<std::uint8_t>(arcs.size());
        for (std::size_t i = 0; i < arcs.size(); ++i) a.arcs[i] = static_cast<std::uint16_t>(arcs[i]);
    }
    if (kit.ae.aeQualifier) {
        a.aeQualifierPresent = true;
        a.aeQualifier = static_cast<std::uint32_t>(*kit.ae.aeQualifier);
    }
    return a;
}

void ApplyLocalAddress(const SLocalAddress& address, MmsKit::Iso::IsoAddress& kit)
{
    auto put = [](const SOsiSelector& from, std::vector<std::uint8_t>& to) {
        to.assign(from.bytes, from.bytes + std::min<std::size_t>(from.length, sizeof from.bytes));
    };
    put(address.pSel, kit.psel);
    put(address.sSel, kit.ssel);
    put(address.tSel, kit.tsel);
    kit.ae.apTitle.clear();
    if (address.apTitlePresent) {
        const std::vector<std::uint32_t> arcs(address.arcs, address.arcs + std::min<std::size_t>(address.arcCount, 16));
        if (!MmsKit::EncodeObjectIdentifier(arcs, kit.ae.apTitle))
            CallError(CMmsObjectDirectory::kErrApTitle, 0, 100,
                      "CMmsObjectDirectory: OsiApTitle with %u arcs from %u.%u is no object identifier",
                      static_cast<unsigned>(arcs.size()), arcs.empty() ? 0u : arcs[0],
                      arcs.size() < 2 ? 0u : arcs[1]);
    }
    kit.ae.aeQualifier.reset();
    if (address.aeQualifierPresent) kit.ae.aeQualifier = address.aeQualifier;
}

std::string CMmsObjectDirectory::GetParDBFileName(const std::string& portLetter)
{
    if (portLetter == "N" || portLetter == "F" || portLetter == "J" || portLetter == "P" || portLetter == "E")
        return "/main/hd/cfg/IEC8ParDB_" + portLetter + ".bin";
    return "";
}

std::uint32_t CMmsObjectDirectory::GetEdition() { return g_edition.load(); }
void CMmsObjectDirectory::SetEdition(std::uint32_t edition) { g_edition.store(edition); }

int CMmsObjectDirectory::OpenParDB(const TAppSettings& settings)
{
    const SAppSetting* ap = FindSetting(settings, "accessPointName");
    const SAppSetting* key = FindSetting(settings, "CompKey");
    m_expectedCompKey = key != nullptr && !key->value.empty() ? Decimal(key->value) : 0;
    if (ap == nullptr) {
        CallError(kErrNoAccessPoint, 0, 100, "CIEC8ParDB: Unable to find accesspoint in ComObj-DB");
        return -1;
    }
    const std::string file = GetParDBFileName(ap->value);
    const int result = m_parDb.Open(file.c_str(), m_expectedCompKey);
    if (result == 0) {
        SetEdition(m_parDb.GetEdition());
        m_maxDynamicAssociation = m_parDb.GetMaxDynamicAssociation();
        MMS::CIec61850Diagnosis::SetMaxNumberOfReports(m_parDb.GetImage().maxNumberOfReports);
    }
    return result;
}

void CMmsObjectDirectory::SetLocalAddress(const TAppSettings& settings, SLocalAddress* address) const
{
    if (address == nullptr) return;
    for (const SAppSetting& s : settings) {
        if (s.name == "OsiApTitle") {
            std::size_t commas = 0;
            for (char c : s.value) commas += c == ',' ? 1 : 0;
            if (commas < 1 || commas > 15) continue;
            address->apTitlePresent = true;
            const char* p = s.value.c_str();
            std::uint8_t n = 0;
            while (n <= commas) {
                address->arcs[n++] = static_cast<std::uint16_t>(std::strtoul(p, nullptr, 10));
                p = std::strchr(p, ',');
                if (p == nullptr) break;
                ++p;
            }
            address->arcCount = n;
        } else if (s.name == "OsiAeQual") {
            address->aeQualifierPresent = true;
            address->aeQualifier = Decimal(s.value);
        } else if (s.name == "OsiPSel" || s.name == "OsiSSel" || s.name == "OsiTSel") {
            SOsiSelector& sel = s.name == "OsiPSel" ? address->pSel : s.name == "OsiSSel" ? address->sSel : address->tSel;
            if (ParseOsiSelector(s.value, sel) != 0)
                CallError(kErrSelector, 0, 100,
                          "CMmsObjectDirectory: %s \"%.16s\" is no selector of up to four bytes in hexadecimal digits",
                          s.name.c_str(), s.value.c_str());
        }
    }
}

int CMmsObjectDirectory::LoadParDB(MmsKit::CVmd& vmd, MmsKit::CTypeRegistry& types)
{
    if (!m_parDb.IsLoaded()) return -1;
    using P = CIEC8ParDB;
    auto line = [this](const char* section, P::ESection s) {
        TracePrintf("%sSection read: %u bytes", section, m_parDb.GetSectionSize(s));
    };
    TracePrintf("Starting to read IEC8ParDB");
    line("String", P::eString);
    line("Path", P::ePath);
    line("RtRef", P::eRtRef);
    line("ExtRef", P::eExtRef);
    ReadDomains(vmd);
    line("LD", P::eLd);
    ReadTypes(types);
    line("LNType", P::eLnType);
    ReadVariables(vmd, types);
    line("LNInst", P::eLnInst);
    ReadDataSets(vmd);
    line("DataSet", P::eDataSet);
    line("Rcb", P::eRcb);
    ReadLogs(vmd);
    line("Log", P::eLog);
    ReadLogControls(vmd);
    line("LogControl", P::eLogControl);
    line("GoCb", P::eGoCb);
    ReadSvCbs(vmd);
    TracePrintf("SvCb records read: %zu", m_parDb.GetImage().svCbs.size());
    line("Sgcb", P::eSgcb);
    line("DttElementInfo", P::eDttElementInfo);
    line("DttMappingEntry", P::eDttMappingEntry);
    line("MmsReportEntry", P::eReportEntry);
    line("MmsMappingEntry", P::eMappingEntry);
    line("MmsMappingData", P::eMappingData);
    line("HashNode", P::eHashNode);
    TracePrintf("IEC8ParDB successfully read!");
    return 0;
}

void CMmsObjectDirectory::ReadDomains(MmsKit::CVmd& vmd)
{
    for (const SParDbLd& ld : m_parDb.GetImage().lds) {
        if (!ld.name) continue;
        if (vmd.Domains().Full()) vmd.EnlargeDomains(1);
        MmsKit::SDomain* d = vmd.AddDomain(*ld.name, ld.maxVariables, ld.maxNamedLists, ld.maxJournals);
        if (d == nullptr) {
            CallError(kErrDomain, 0, 100, "CIEC8ParDB: mvl_vmd_dom_add failed for LD %s", ld.name->c_str());
            continue;
        }
        d->listed = ld.listed;
    }
}

void CMmsObjectDirectory::ReadTypes(MmsKit::CTypeRegistry& types)
{
    const SIec8ParDbImage& im = m_parDb.GetImage();
    for (const SParDbLnType& t : im.lnTypes) {
        std::vector<MmsKit::SRuntimeElement> elements;
        elements.reserve(t.elements.size());
        for (const SParDbElement& e : t.elements) {
            MmsKit::SRuntimeElement el = e.element;
            el.name = e.name ? e.name->c_str() : nullptr;
            el.rtRef = e.rtRef >= 0 && static_cast<std::size_t>(e.rtRef) < im.rtRefs.size() ? &im.rtRefs[e.rtRef] : nullptr;
            elements.push_back(el);
        }
        m_typeElements.push_back(std::move(elements));
        if (types.AddTypeAt(m_typeElements.back(), t.typeId) != 0) {
            CallError(kErrType, 0, 100, "CIEC8ParDB: mvlu_add_rt_type_at failed with numRt %u",
                      static_cast<unsigned>(t.elements.size()));
            m_typeElements.pop_back();
        }
    }
}

void CMmsObjectDirectory::ReadVariables(MmsKit::CVmd& vmd, MmsKit::CTypeRegistry& types)
{
    for (const SParDbLnInst& v : m_parDb.GetImage().lnInsts) {
        MmsKit::RtSpan type;
        if (types.GetType(v.typeId, type) != 0 || type.empty()) {
            CallError(kErrGetType, 0, 100, "CIEC8ParDB: mvl_get_runtime failed with type_id %u", v.typeId);
            continue;
        }
        const MmsKit::Scope scope = v.scope == 1 ? MmsKit::Scope::Domain : MmsKit::Scope::Vmd;
        MmsKit::SDomain* domain = scope == MmsKit::Scope::Domain && v.domain ? vmd.FindDomain(*v.domain) : nullptr;
        m_variableData.emplace_back(static_cast<std::size_t>(type[0].dataSpan), 0);
        std::vector<std::uint8_t>& data = m_variableData.back();
        MmsKit::SVariable* var = v.name ? vmd.AddVariable(scope, domain, *v.name, v.typeId, types, data.data(), data.size())
                                        : nullptr;
        if (var == nullptr) {
            CallError(kErrVariable, 0, 100, "CIEC8ParDB: mvl_vmd_var_add failed for LN %s in LD %s",
                      v.name ? v.name->c_str() : "", v.domain ? v.domain->c_str() : "");
            m_variableData.pop_back();
            continue;
        }
        var->logicalNode = true;
    }
    // The VMD variable "featureList" (a 32-bit bit string) exists after every load.
    constexpr std::uint32_t kBstr32 = 61;
    if (vmd.FindVariable(MmsKit::Scope::Vmd, nullptr, "featureList") == nullptr)
        vmd.AddVariable(MmsKit::Scope::Vmd, nullptr, "featureList", kBstr32, types,
                        reinterpret_cast<std::uint8_t*>(&m_featureList), sizeof m_featureList);
}

void CMmsObjectDirectory::ReadDataSets(MmsKit::CVmd& vmd)
{
    for (const SParDbDataSet& ds : m_parDb.GetImage().dataSets) {
        if (ds.members.empty() || !ds.name) continue;
        std::vector<MmsKit::SObjectName> members;
        for (const SParDbMember& m : ds.members)
            members.push_back({MmsKit::Scope::Domain, m.domain.value_or(""), m.item.value_or("")});
        const MmsKit::Scope scope = ds.domain ? MmsKit::Scope::Domain : MmsKit::Scope::Vmd;
        MmsKit::SDomain* domain = ds.domain ? vmd.FindDomain(*ds.domain) : nullptr;
        if ((scope == MmsKit::Scope::Domain && domain == nullptr) ||
            vmd.AddList(scope, domain, *ds.name, std::move(members), false) == nullptr)
            CallError(kErrNvl, 0, 100, "CIEC8ParDB: mvl_vmd_nvl_add failed for DataSet %s/%s",
                      ds.domain ? ds.domain->c_str() : "", ds.name->c_str());
    }
}

void CMmsObjectDirectory::ReadLogs(MmsKit::CVmd& vmd)
{
    for (const SParDbLog& log : m_parDb.GetImage().logs) {
        MmsKit::SDomain* domain = log.domain ? vmd.FindDomain(*log.domain) : nullptr;
        if (vmd.JournalCount() >= vmd.JournalCapacity()) vmd.EnlargeJournals(1);
        if (domain == nullptr || !log.name || vmd.AddJournal(domain, *log.name) == nullptr)
            CallError(kErrJournal, 0, 100, "CIEC8ParDB: mvl_vmd_jou_add failed for Log %s/%s",
                      log.domain ? log.domain->c_str() : "", log.name ? log.name->c_str() : "");
    }
}

namespace {

// TrgOps: a bit string of 6 bits, first bit in the top bit of the byte.
void PutTrgOps(const MmsKit::SSubVariable& sub, std::uint8_t trgOps)
{
    std::size_t index = 0;
    if (MmsKit::FindComponent(sub.variable->type, sub.element, "TrgOps", index) != 0) return;
    const MmsKit::SRuntimeElement& e = sub.variable->type[index];
    if (e.tag != MmsKit::RtTag::BitString) return;
    std::uint8_t* at = sub.variable->data + e.dataOffset;
    if (e.value < 0 && e.dataSize >= 3) {
        const std::int16_t bits = 6;
        std::memcpy(at, &bits, 2);
        at[2] = trgOps;
    } else if (e.dataSize >= 1) {
        at[0] = trgOps;
    }
}

}  // namespace

void CMmsObjectDirectory::ReadLogControls(MmsKit::CVmd& vmd)
{
    for (const SParDbLogControl& lc : m_parDb.GetImage().logControls) {
        MmsKit::SDomain* domain = lc.domain ? vmd.FindDomain(*lc.domain) : nullptr;
        MmsKit::SSubVariable sub;
        if (domain == nullptr || !lc.name ||
            vmd.FindSubVariable(MmsKit::Scope::Domain, domain, *lc.name, sub) != 0) {
            CallError(kErrLogControl, 0, 100, "CIEC8ParDB: Unable to create va for LogControl %s/%s",
                      lc.domain ? lc.domain->c_str() : "", lc.name ? lc.name->c_str() : "");
            continue;
        }
        PutComponentText(sub, "LogRef", Text(lc.logRef));
        PutComponentText(sub, "DatSet", Text(lc.datSet));
        PutComponentBytes(sub, "IntgPd", MmsKit::RtTag::Unsigned, &lc.intgPd, 4);
        PutComponentBytes(sub, "BufTm", MmsKit::RtTag::Unsigned, &lc.bufTm, 4);
        PutTrgOps(sub, lc.trgOps);
    }
}

void CMmsObjectDirectory::ReadSvCbs(MmsKit::CVmd& vmd)
{
    using MmsKit::RtTag;
    for (const SParDbSvCb& sv : m_parDb.GetImage().svCbs) {
        MmsKit::SDomain* domain = sv.domain ? vmd.FindDomain(*sv.domain) : nullptr;
        MmsKit::SSubVariable sub;
        if (domain == nullptr || !sv.name || vmd.FindSubVariable(MmsKit::Scope::Domain, domain, *sv.name, sub) != 0) {
            CallError(kErrSvCb, 0, 100, "CIEC8ParDB: Unable to create va for SvCb %s/%s",
                      sv.domain ? sv.domain->c_str() : "", sv.name ? sv.name->c_str() : "");
            continue;
        }
        // SvEna stays false: this module publishes no sampled values.
        const bool unicast = sv.name->find("$US$") != std::string::npos;
        PutComponentText(sub, unicast ? "UsvID" : "MsvID", Text(sv.svId));
        PutComponentText(sub, "DatSet", Text(sv.datSet));
        PutComponentBytes(sub, "ConfRev", RtTag::Unsigned, &sv.confRev, 4);
        PutComponentBytes(sub, "SmpRate", RtTag::Unsigned, &sv.smpRate, 2);
        PutComponentBytes(sub, "OptFlds", RtTag::BitString, &sv.optFlds, 1);
        PutComponentBytes(sub, "SmpMod", RtTag::Integer, &sv.smpMod, 1);
        PutDstAddress(sub, sv.mac, sv.vlan, sv.appId);
        PutComponentBytes(sub, "noASDU", RtTag::Unsigned, &sv.noAsdu, 2);
    }
}

}  // namespace MMS
