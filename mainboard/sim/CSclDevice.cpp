#include "CSclDevice.h"

#include <algorithm>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CNumIdPath.h"
#include "Iec8Build.h"
#include "DttBuild.h"
#include "Iec8ParDbImage.h"
#include "RuntimeType.h"
#include "XclError.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {
namespace {

std::string Attr(const CNode* n, const char* name)
{
    const std::uint16_t id = CNameIdConverter::GetInstance()->GetNameId(name);
    if (n == nullptr || id == 0 || !n->HasAttribute(id)) return {};
    return n->GetAttribute(id).ToString();
}

bool Is(const CNode* n, const char* name) { return n != nullptr && n->GetElementNameString() == name; }

std::vector<CNode*> Children(const CNode* n, const char* name) { return XclChildrenNamed(n, name); }

CNode* ChildNamed(const CNode* n, const char* element, const std::string& name)
{
    for (CNode* c : Children(n, element)) {
        if (Attr(c, "name") == name) return c;
    }
    return nullptr;
}

// The element's cif:aomPath as path text, empty without one.
std::string AomPathText(const CNode* n)
{
    const std::uint16_t id = CNameIdConverter::GetInstance()->GetNameId("cif:aomPath");
    if (n == nullptr || id == 0 || !n->HasAttribute(id)) return {};
    const auto* compressed = n->GetAttribute(id).GetCompressedPath();
    if (compressed == nullptr || compressed->GetData() == nullptr) return {};
    return CNumIdPath(*compressed).ToString();
}

// The text content of an element (its first content child).
std::string ContentOf(const CNode* n)
{
    for (int i = 0; n != nullptr && i < n->GetChildCount(); ++i) {
        if (const auto* leaf = dynamic_cast<const CContent*>(n->GetChild(i))) return leaf->GetValue().ToString();
    }
    return {};
}

// The array count of an SDO or DA: its count, a number or the name of an
// attribute of the same DOType whose first positive value gives it; 0
// without one.
uint32_t CountOf(const CNode* doType, const CNode* element)
{
    const std::string count = Attr(element, "count");
    if (count.empty()) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(count.c_str(), &end, 10);
    if (std::isdigit(static_cast<unsigned char>(count[0]))) return n <= 0xFFFFu ? static_cast<uint32_t>(n) : 0;
    for (CNode* val : Children(ChildNamed(doType, "DA", count), "Val")) {
        const std::string text = ContentOf(val);
        const unsigned long v = std::strtoul(text.c_str(), &end, 10);
        if (!text.empty() && *end == '\0' && v > 0) return v <= 0xFFFFu ? static_cast<uint32_t>(v) : 0;
    }
    return 0;
}

std::string DefaultValue(const std::string& bType)
{
    if (bType == "BOOLEAN") return "false";
    if (bType == "Dbpos") return "intermediate-state";
    if (bType == "Quality") return "0000";
    if (bType == "Timestamp") return "0";
    if (bType.rfind("VisString", 0) == 0 || bType.rfind("Unicode", 0) == 0 || bType.rfind("Octet", 0) == 0)
        return "";
    return "0";
}

// The basic type of a leaf of the module's MMS types, as the file would
// name it; empty for one no value container carries.
std::string BTypeOfLeaf(const MmsKit::SRuntimeElement& e)
{
    using MmsKit::RtTag;
    const int32_t size = e.dataSize;
    const int32_t length = e.value < 0 ? -e.value : e.value;
    switch (e.tag) {
    case RtTag::Boolean: return "BOOLEAN";
    case RtTag::Integer: return size == 1 ? "INT8" : size == 2 ? "INT16" : size == 4 ? "INT32" : size == 8 ? "INT64" : "";
    case RtTag::Unsigned: return size == 1 ? "INT8U" : size == 2 ? "INT16U" : size == 4 ? "INT32U" : "";
    case RtTag::FloatingPoint: return size == 4 ? "FLOAT32" : "";
    case RtTag::BitString: return length == 13 ? "Quality" : length == 2 ? "Dbpos" : "";
    case RtTag::UtcTime: return "Timestamp";
    case RtTag::OctetString: return "Octet64";
    case RtTag::VisibleString: return length <= 64 ? "VisString64" : length <= 129 ? "VisString129" : "VisString255";
    case RtTag::UnicodeString: return "Unicode255";
    default: return "";
    }
}

// Walks the element at index i of a type and what it holds, handing each
// leaf to leaf(index, name below the data object) when emit is set; an
// array hands out each of its elements, named with its index. Returns the
// index past the element.
template <class F>
size_t WalkElement(const std::vector<MMS::SParDbElement>& els, size_t i, const std::string& name, bool emit, F&& leaf,
                   int depth = 0)
{
    using MmsKit::RtTag;
    if (i >= els.size()) return els.size();
    const MmsKit::SRuntimeElement& e = els[i].element;
    if (e.tag == RtTag::StructStart) {
        size_t k = i + 1;
        while (k < els.size() && els[k].element.tag != RtTag::StructEnd && els[k].element.tag != RtTag::ArrayEnd) {
            const std::string child = els[k].name.value_or("");
            k = WalkElement(els, k, name.empty() ? child : name + "." + child, emit && depth < 16, leaf, depth + 1);
        }
        return k + 1;
    }
    if (e.tag == RtTag::ArrayStart) {
        // The element type follows once, whatever the count.
        size_t end = WalkElement(els, i + 1, name, false, leaf, depth + 1);
        for (int32_t n = 0; emit && depth < 16 && n < e.value && n < 4096; ++n)
            WalkElement(els, i + 1, name + "[" + std::to_string(n) + "]", true, leaf, depth + 1);
        return end + 1;
    }
    if (e.tag == RtTag::StructEnd || e.tag == RtTag::ArrayEnd) return i + 1;
    if (emit) leaf(i, name);
    return i + 1;
}

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace

std::string CSclDevice::AttributeOf(const CNode* node, const char* name) { return Attr(node, name); }

std::string CSclDevice::AomPathOf(const CNode* node) { return AomPathText(node); }

CSclDevice::CSclDevice() = default;
CSclDevice::~CSclDevice() = default;

CNode* CSclDevice::GetRoot() const { return m_Document ? m_Document->GetRootElement() : nullptr; }

bool CSclDevice::Load(const std::string& file, const std::string& iedName, std::string& error,
                      const std::string& accessPoint)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return LoadText(text.str(), iedName, error, accessPoint);
}

bool CSclDevice::LoadText(const std::string& text, const std::string& iedName, std::string& error,
                          const std::string& accessPoint)
{
    m_Notes.clear();
    m_LeftOut.clear();
    m_LeftOutDos.clear();
    m_Document = std::make_unique<CDocument>();
    // The XML reader's reports say where the text is wrong: the first ones
    // become the reason.
    static std::vector<std::string>* reports = nullptr;
    std::vector<std::string> reasons;
    reports = &reasons;
    const TXclErrorCallback before = GetErrorCallback();
    SetErrorCallback([](const std::string& message, const std::string&, std::uint32_t, const CNode*,
                        std::int64_t line, std::uint32_t) {
        if (reports == nullptr || reports->size() >= 3) return;
        reports->push_back(message.find("line ") == std::string::npos && line > 0
                               ? message + " (line " + std::to_string(line) + ")"
                               : message);
    });
    const tXclResult read = m_Document->ReadXmlString(text);
    SetErrorCallback(before);
    reports = nullptr;
    if (read != XCL_OK || GetRoot() == nullptr) {
        error = "not a readable XML document";
        for (size_t i = 0; i < reasons.size(); ++i) error += (i == 0 ? ": " : "; ") + reasons[i];
        return false;
    }
    CNode* root = GetRoot();
    if (!Is(root, "SCL")) {
        error = "the root element is <" + root->GetElementNameString() + ">, not <SCL>";
        return false;
    }
    Census(root);
    const std::string version = Attr(root, "version");
    m_Edition = !version.empty() && std::strtoul(version.c_str(), nullptr, 10) >= 2007 ? 2 : 1;
    m_Templates = Children(root, "DataTypeTemplates").empty() ? nullptr : Children(root, "DataTypeTemplates")[0];
    if (m_Templates == nullptr) {
        error = "it has no DataTypeTemplates: there are no types to build the data model from";
        return false;
    }
    std::vector<CNode*> ieds = Children(root, "IED");
    CNode* ied = nullptr;
    if (iedName.empty()) {
        ied = ieds.empty() ? nullptr : ieds.front();
    } else {
        ied = ChildNamed(root, "IED", iedName);
    }
    if (ied == nullptr) {
        error = iedName.empty() ? "it describes no IED" : "it has no IED named \"" + iedName + "\"";
        if (!iedName.empty() && !ieds.empty()) {
            error += " (IEDs:";
            for (CNode* i : ieds) error += " " + Attr(i, "name");
            error += ")";
        }
        return false;
    }
    m_IedName = Attr(ied, "name");
    if (iedName.empty() && ieds.size() > 1) {
        std::string names;
        for (CNode* i : ieds) names += (names.empty() ? "" : ", ") + Attr(i, "name");
        m_Notes.push_back("the file describes " + std::to_string(ieds.size()) + " IEDs (" + names + "): serving " +
                          m_IedName + ", the first (--ied chooses another)");
    }
    // The server access point: the one named, else the only one with a
    // Server, else the first of them. Tools name access points as they
    // like (P1, AP1, S1 ...); the module port is a setting of its own.
    if (m_PortLetter.size() != 1 || std::string("NFJPE").find(m_PortLetter) == std::string::npos) {
        error = "port " + m_PortLetter + " is not a module port (N, F, J, P or E)";
        return false;
    }
    std::vector<CNode*> servers;
    for (CNode* ap : Children(ied, "AccessPoint"))
        if (!Children(ap, "Server").empty()) servers.push_back(ap);
    CNode* chosen = nullptr;
    if (!accessPoint.empty()) {
        chosen = ChildNamed(ied, "AccessPoint", accessPoint);
        if (chosen == nullptr || Children(chosen, "Server").empty()) {
            error = "IED " + m_IedName + " has no access point " + accessPoint + " with a Server";
            if (!servers.empty()) {
                error += " (with a Server:";
                for (CNode* ap : servers) error += " " + Attr(ap, "name");
                error += ")";
            }
            return false;
        }
    } else if (!servers.empty()) {
        chosen = servers.front();
        if (servers.size() > 1) {
            std::string names;
            for (CNode* ap : servers) names += (names.empty() ? "" : ", ") + Attr(ap, "name");
            m_Notes.push_back("IED " + m_IedName + " has " + std::to_string(servers.size()) +
                              " access points with a Server (" + names + "): serving " + Attr(chosen, "name") +
                              " (--ap chooses another)");
        }
    }
    if (chosen == nullptr) {
        error = "IED " + m_IedName + " has no access point with a Server";
        return false;
    }
    m_AccessPointName = Attr(chosen, "name");
    CNode* server = Children(chosen, "Server")[0];
    m_Server = server;
    DttBuild::TidyTemplates(m_Templates, m_Notes, m_LeftOut);
    LeaveOutTypesBeyondLimits();
    LeaveOutObjectsWithoutMmsType();
    // Data set members naming a data object left out go with it.
    std::vector<std::string> members;
    for (const std::string& line : LeaveOutMembers(
             [&](CNode*, CNode* ln, const std::string& doName) {
                 auto it = m_LeftOutDos.find(Attr(ln, "lnType"));
                 if (it == m_LeftOutDos.end()) return false;
                 for (const auto& d : it->second)
                     if (d.first == doName) return true;
                 return false;
             },
             "its data object is left out"))
        members.push_back(line);
    ShareBufferedReportMemory(server);
    WriteExtRefAddresses(server);
    for (CNode* t : Children(m_Templates, "LNodeType")) m_LnTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "DOType")) m_DoTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "DAType")) m_DaTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "EnumType")) {
        for (CNode* v : Children(t, "EnumVal")) {
            m_EnumOrds[Attr(t, "id")][ContentOf(v)] = static_cast<int32_t>(std::strtol(Attr(v, "ord").c_str(), nullptr, 10));
            m_EnumFirst.emplace(Attr(t, "id"), ContentOf(v));
        }
    }
    const bool built = BuildModel(server, error);  // names the data objects left out
    m_LeftOut.insert(m_LeftOut.end(), members.begin(), members.end());
    return built;
}

void CSclDevice::LeaveOutTypesBeyondLimits()
{
    const std::vector<DttBuild::SRefusedType> refused = DttBuild::TypesBeyondLimits(m_Templates);
    if (refused.empty()) return;
    std::map<std::string, std::string> doTypes;  // id -> reason
    std::set<std::string> used;
    for (const DttBuild::SRefusedType& r : refused)
        if (r.doType) doTypes[r.id] = r.reason;
    for (CNode* lnType : Children(m_Templates, "LNodeType")) {
        for (CNode* d : Children(lnType, "DO")) {
            auto it = doTypes.find(Attr(d, "type"));
            if (it == doTypes.end()) continue;
            used.insert(it->first);
            m_LeftOutDos[Attr(lnType, "id")].push_back({Attr(d, "name"), "DOType " + it->first + " " + it->second +
                                                                             " (the data type tree cannot store it)" +
                                                                             XclLineNote(d)});
            lnType->DeleteChildNode(d);
        }
    }
    std::set<std::string> ids;
    for (const DttBuild::SRefusedType& r : refused) ids.insert((r.doType ? "O:" : "A:") + r.id);
    for (CNode* t : Children(m_Templates, "DOType"))
        if (ids.count("O:" + Attr(t, "id")) != 0) m_Templates->DeleteChildNode(t);
    for (CNode* t : Children(m_Templates, "DAType"))
        if (ids.count("A:" + Attr(t, "id")) != 0) m_Templates->DeleteChildNode(t);
    for (const DttBuild::SRefusedType& r : refused) {
        if (r.doType && used.count(r.id) != 0) continue;  // named with its data objects
        m_LeftOut.push_back(std::string(r.doType ? "DOType " : "DAType ") + r.id + ": " + r.reason +
                            " (the data type tree cannot store it)" + XclLineNote(r.doType ? "DOType" : "DAType", r.line));
    }
}

void CSclDevice::LeaveOutObjectsWithoutMmsType()
{
    // The object directory gives a node no variable when one data object
    // has no MMS type; the engineering tool leaves out that data object
    // and keeps the node.
    for (const Iec8Build::SObjectLeftOut& o : Iec8Build::LeaveOutObjectsWithoutMmsType(m_Templates, m_Edition))
        m_LeftOutDos[o.lnType].push_back({o.name, o.reason});
}

template <class F>
std::vector<std::string> CSclDevice::LeaveOutMembers(F&& gone, const std::string& why)
{
    std::vector<std::string> lines;
    const std::vector<CNode*> lds = Children(m_Server, "LDevice");
    auto domainOf = [&](CNode* ld) { return Attr(ld, "ldName").empty() ? m_IedName + Attr(ld, "inst") : Attr(ld, "ldName"); };
    for (CNode* ld : lds) {
        for (int i = 0; i < ld->GetChildCount(); ++i) {
            CNode* owner = ld->GetChild(i);
            if (!Is(owner, "LN0") && !Is(owner, "LN")) continue;
            const std::string ownerName = Is(owner, "LN0") ? std::string("LLN0") : Attr(owner, "prefix") + Attr(owner, "lnClass") + Attr(owner, "inst");
            for (CNode* ds : Children(owner, "DataSet")) {
                for (CNode* fcda : Children(ds, "FCDA")) {
                    // The member's logical device and node, as the directory forms them.
                    CNode* memberLd = ld;
                    if (!Attr(fcda, "ldInst").empty()) {
                        memberLd = nullptr;
                        for (CNode* l : lds)
                            if (Attr(l, "inst") == Attr(fcda, "ldInst")) memberLd = l;
                    }
                    if (memberLd == nullptr) continue;
                    const std::string cls = Attr(fcda, "lnClass");
                    CNode* ln = nullptr;
                    for (int k = 0; k < memberLd->GetChildCount() && ln == nullptr; ++k) {
                        CNode* c = memberLd->GetChild(k);
                        if (cls == "LLN0" ? Is(c, "LN0")
                                          : Is(c, "LN") && Attr(c, "lnClass") == cls && Attr(c, "prefix") == Attr(fcda, "prefix") &&
                                                Attr(c, "inst") == Attr(fcda, "lnInst"))
                            ln = c;
                    }
                    if (cls.empty()) ln = owner;
                    if (ln == nullptr) continue;
                    const std::string doName = Attr(fcda, "doName").substr(0, Attr(fcda, "doName").find('.'));
                    if (!gone(memberLd, ln, doName)) continue;
                    const std::string lnName = Is(ln, "LN0") ? std::string("LLN0") : Attr(ln, "prefix") + Attr(ln, "lnClass") + Attr(ln, "inst");
                    lines.push_back("data set member " + domainOf(ld) + "/" + ownerName + "$" + Attr(ds, "name") + " " +
                                    domainOf(memberLd) + "/" + lnName + (doName.empty() ? "" : "." + doName) + " [" +
                                    Attr(fcda, "fc") + "]: " + why + XclLineNote(fcda));
                    ds->DeleteChildNode(fcda);
                }
            }
        }
    }
    return lines;
}

std::vector<std::string> CSclDevice::LeaveOutMembersOf(const std::vector<std::string>& nodes, const std::string& why)
{
    std::set<std::string> names(nodes.begin(), nodes.end());
    return LeaveOutMembers(
        [&](CNode* ld, CNode* ln, const std::string&) {
            const std::string domain = Attr(ld, "ldName").empty() ? m_IedName + Attr(ld, "inst") : Attr(ld, "ldName");
            const std::string lnName =
                Is(ln, "LN0") ? std::string("LLN0") : Attr(ln, "prefix") + Attr(ln, "lnClass") + Attr(ln, "inst");
            return names.count(domain + "/" + lnName) != 0;
        },
        why);
}

void CSclDevice::ShareBufferedReportMemory(CNode* server)
{
    // The engineering tool's part: a buffered report control block needs
    // a share of the buffered-report memory, and tools other than ours
    // write none.
    std::vector<CNode*> without;
    double given = 0;
    for (CNode* ld : Children(server, "LDevice")) {
        for (int i = 0; i < ld->GetChildCount(); ++i) {
            CNode* ln = ld->GetChild(i);
            if (!Is(ln, "LN0") && !Is(ln, "LN")) continue;
            for (CNode* rc : Children(ln, "ReportControl")) {
                const std::string buffered = Attr(rc, "buffered");
                if (buffered != "true" && buffered != "1") continue;
                const std::string share = Attr(rc, "cif:maxMemPct");
                if (share.empty()) without.push_back(rc);
                else given += std::strtod(share.c_str(), nullptr);
            }
        }
    }
    if (without.empty()) return;
    const std::uint16_t id = CNameIdConverter::GetInstance()->GetNameId("cif:maxMemPct");
    if (id == 0) return;
    const double free = given < 100 ? 100 - given : 0;
    // Rounded down to a hundredth, so the shares never sum above 100.
    const double each = std::floor(free * 100 / static_cast<double>(without.size())) / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", each);
    for (CNode* rc : without) rc->SetAttribute(id, text, false);
    m_Notes.push_back(std::to_string(without.size()) + " buffered report control block(s) without cif:maxMemPct get " +
                      text + " % of the report memory each (what the file's own shares leave free, " +
                      std::to_string(static_cast<int>(std::lround(free))) + " %, shared evenly)");
}

std::string CSclDevice::ExtRefAddress(CNode* x, std::string& why, std::string& note) const
{
    const std::string ied = Attr(x, "iedName"), cb = Attr(x, "srcCBName");
    const std::string sourceLd = Attr(x, "srcLDInst").empty() ? Attr(x, "ldInst") : Attr(x, "srcLDInst");
    if (ied.empty() || cb.empty()) {
        why = "it names no publisher (iedName and srcCBName)";
        return {};
    }
    CNode* publisher = ChildNamed(GetRoot(), "IED", ied);
    if (publisher == nullptr) {
        why = "the file has no IED " + ied;
        return {};
    }
    if (!Attr(x, "srcLNClass").empty() && Attr(x, "srcLNClass") != "LLN0") {
        why = "its control block is in " + Attr(x, "srcLNClass") + ", not in LLN0";
        return {};
    }
    // The control block: LLN0 of the LDevice srcLDInst (ldInst without it)
    // of an access point of the publisher.
    CNode *server = nullptr, *ld = nullptr, *gc = nullptr;
    for (CNode* ap : Children(publisher, "AccessPoint")) {
        for (CNode* srv : Children(ap, "Server")) {
            for (CNode* l : Children(srv, "LDevice")) {
                if (Attr(l, "inst") != sourceLd || gc != nullptr) continue;
                for (CNode* ln0 : Children(l, "LN0"))
                    if (gc == nullptr) gc = ChildNamed(ln0, "GSEControl", cb);
                if (gc == nullptr) continue;
                server = srv;
                ld = l;
            }
        }
    }
    if (gc == nullptr) {
        why = "IED " + ied + " has no GSEControl " + cb + " in the LLN0 of an LDevice " + sourceLd;
        return {};
    }
    const std::string domain = MMS::CObjectDirectoryBuilder::DomainOf(ld);
    if (domain != ied + sourceLd) {
        why = "the control block's logical device is named " + domain + " (ldName), and the module binds an ExtRef " +
              "by iedName and srcLDInst (" + ied + sourceLd + ")";
        return {};
    }
    CNode* ds = ChildNamed(gc->GetParent(), "DataSet", Attr(gc, "datSet"));
    if (ds == nullptr) {
        why = "GSEControl " + cb + " of IED " + ied + " has no data set " + Attr(gc, "datSet") + " beside it";
        return {};
    }
    // The ExtRef's data and each member's: logical device, node, and the
    // data object with its attribute.
    const auto node = [&](CNode* n, const char* ldAttr, const char* instAttr) {
        const std::string cls = Attr(n, "lnClass");
        const std::string ldInst = Attr(n, ldAttr).empty() ? Attr(ld, "inst") : Attr(n, ldAttr);
        return ldInst + "/" + (cls == "LLN0" ? cls : Attr(n, "prefix") + cls + Attr(n, instAttr));
    };
    const auto data = [](CNode* n) {
        return Attr(n, "doName") + (Attr(n, "daName").empty() ? "" : "." + Attr(n, "daName"));
    };
    const auto within = [](const std::string& inner, const std::string& outer) {
        return outer.empty() || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                                 inner[outer.size()] == '.');
    };
    const std::string wanted = data(x);
    CNode *exact = nullptr, *holding = nullptr;
    std::vector<CNode*> parts;
    for (CNode* f : Children(ds, "FCDA")) {
        if (node(f, "ldInst", "lnInst") != node(x, "ldInst", "lnInst")) continue;
        const std::string member = data(f);
        if (member == wanted && exact == nullptr) exact = f;
        else if (within(wanted, member) && holding == nullptr) holding = f;
        else if (within(member, wanted)) parts.push_back(f);
    }
    CNode* fcda = exact != nullptr ? exact : holding != nullptr ? holding : parts.empty() ? nullptr : parts.front();
    if (fcda == nullptr) {
        why = "data set " + Attr(ds, "name") + " of IED " + ied + " has no member with " + node(x, "ldInst", "lnInst") +
              "." + wanted;
        return {};
    }
    std::string memberDomain, item;
    if (!MMS::CObjectDirectoryBuilder::MemberName(fcda, server, domain, "LLN0", memberDomain, item)) {
        why = "its member in data set " + Attr(ds, "name") + " of IED " + ied + " has no name (an ldInst of no " +
              "LDevice, no fc or an ix)" + XclLineNote(fcda);
        return {};
    }
    if (parts.size() > 1 && fcda == parts.front())
        note = "its data lies in " + std::to_string(parts.size()) + " members of data set " + Attr(ds, "name") +
               " of IED " + ied + ": it is bound to the first, " + memberDomain + "/" + item;
    return memberDomain + "/" + item;
}

void CSclDevice::WriteExtRefAddresses(CNode* server)
{
    // The module finds the data set member of a GOOSE input by the ExtRef's
    // intAddr, as the member's domain, a slash and its item. Engineering
    // tools fill intAddr with addresses of their own, or leave it out:
    // the board, the relay's stand-in, writes it from the ExtRef's
    // publisher, logical device, node, data object and attribute.
    const std::uint16_t intAddr = CNameIdConverter::GetInstance()->GetNameId("intAddr");
    const std::uint16_t srcLdInst = CNameIdConverter::GetInstance()->GetNameId("srcLDInst");
    if (intAddr == 0) return;
    size_t written = 0, changed = 0;
    for (CNode* ld : Children(server, "LDevice")) {
        for (int i = 0; i < ld->GetChildCount(); ++i) {
            CNode* ln = ld->GetChild(i);
            if (!Is(ln, "LN0") && !Is(ln, "LN")) continue;
            for (CNode* inputs : Children(ln, "Inputs")) {
                for (CNode* x : Children(inputs, "ExtRef")) {
                    if (Attr(x, "serviceType") != "GOOSE") continue;
                    const std::string name = "ExtRef " + Attr(x, "iedName") + " " + Attr(x, "srcCBName") + " " +
                                             Attr(x, "ldInst") + "/" + Attr(x, "prefix") + Attr(x, "lnClass") +
                                             Attr(x, "lnInst") + "." + Attr(x, "doName") +
                                             (Attr(x, "daName").empty() ? "" : "." + Attr(x, "daName"));
                    std::string why, note;
                    const std::string address = ExtRefAddress(x, why, note);
                    if (address.empty()) {
                        m_LeftOut.push_back(name + ": no GOOSE input, " + why + XclLineNote(x));
                        continue;
                    }
                    if (!note.empty()) m_Notes.push_back(name + ": " + note + XclLineNote(x));
                    // The module matches srcLDInst; without it the control
                    // block is in the data's logical device.
                    if (Attr(x, "srcLDInst").empty() && srcLdInst != 0) x->SetAttribute(srcLdInst, Attr(x, "ldInst"), false);
                    ++written;
                    if (Attr(x, "intAddr") == address) continue;
                    ++changed;
                    x->SetAttribute(intAddr, address, false);
                }
            }
        }
    }
    if (changed != 0)
        m_Notes.push_back(std::to_string(changed) + " of " + std::to_string(written) +
                          " GOOSE ExtRefs get the intAddr of their data set member (the module's form, domain/item), "
                          "not the file's");
}

void CSclDevice::Census(CNode* node)
{
    for (int a = 0; a < node->GetAttributeCount(); ++a) {
        const tSclAttribute* attribute = node->GetAttributeAt(a);
        if (attribute == nullptr || IsNamespaceDeclaration(attribute->nameId)) continue;
        if (node->GetAttributeIndex(attribute->nameId) == 0) {
            const char* name = CNameIdConverter::GetInstance()->GetNameFromNameId(attribute->nameId);
            ++m_Outside[node->GetElementNameString() + "@" + (name != nullptr ? name : "?")];
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        CNode* c = node->GetChild(i);
        if (c == nullptr || c->IsSpecialNode()) continue;
        if (c->IsKindOf(XCL_CLASS_UNKNOWN)) {
            ++m_Outside["<" + c->GetElementNameString() + ">"];
            continue;  // what lies below it is left out with it
        }
        Census(c);
    }
}

bool CSclDevice::BuildModel(CNode* server, std::string& error)
{
    std::vector<CNode*> lds = Children(server, "LDevice");
    if (lds.empty()) {
        error = "the server of IED " + m_IedName + " has no LDevice";
        return false;
    }
    for (size_t l = 0; l < lds.size(); ++l) {
        CNode* ld = lds[l];
        const std::string ldName = m_IedName + Attr(ld, "inst");
        m_LDevices.push_back(ldName);
        for (int i = 0; i < ld->GetChildCount(); ++i) {
            CNode* ln = ld->GetChild(i);
            if (!Is(ln, "LN0") && !Is(ln, "LN")) continue;
            std::string path = AomPathText(ln);
            if (path.empty()) path = std::to_string(l + 1) + "/" + std::to_string(i + 1);
            const size_t before = m_Objects.size();
            m_Nodes.push_back({ldName, ldName + "/" + Attr(ln, "prefix") + Attr(ln, "lnClass") + Attr(ln, "inst"), path, ln});
            m_Domain = Attr(ld, "ldName").empty() ? ldName : Attr(ld, "ldName");
            AddNode(ln, ldName, path);
            if (l == 0 && Is(ln, "LN0")) {
                for (size_t o = before; o < m_Objects.size(); ++o) {
                    const std::string& r = m_Objects[o].reference;
                    m_FirstLln0Paths[r.substr(r.rfind('.') + 1)] = m_Objects[o].objectPath;
                }
            }
        }
    }
    if (m_Attributes.empty()) {
        error = "the logical nodes of IED " + m_IedName + " have no data attributes (unknown lnType?)";
        // The lnType ids the DataTypeTemplates do not define, each with the
        // first logical node that names it.
        std::map<std::string, CNode*> missing;
        for (const SLogicalNode& ln : m_Nodes)
            if (m_LnTypes.count(Attr(ln.node, "lnType")) == 0) missing.emplace(Attr(ln.node, "lnType"), ln.node);
        std::string names;
        for (const auto& [id, node] : missing)
            names += (names.empty() ? "" : ", ") + (id.empty() ? "(none)" : id) + XclLineNote(node);
        if (!names.empty()) error += ": no LNodeType " + names + " in the DataTypeTemplates";
        return false;
    }
    return true;
}

void CSclDevice::AddNode(CNode* ln, const std::string& ldName, const std::string& lnPath)
{
    auto type = m_LnTypes.find(Attr(ln, "lnType"));
    if (type == m_LnTypes.end()) return;
    const std::string lnName = Attr(ln, "prefix") + Attr(ln, "lnClass") + Attr(ln, "inst");
    auto leftOut = m_LeftOutDos.find(Attr(ln, "lnType"));
    if (leftOut != m_LeftOutDos.end()) {
        for (const auto& [doName, why] : leftOut->second)
            m_LeftOut.push_back("data object " + m_Domain + "/" + (Is(ln, "LN0") ? std::string("LLN0") : lnName) + "." +
                                doName + ": " + why);
    }
    for (CNode* d : Children(type->second, "DO")) {
        const std::string name = Attr(d, "name");
        SDataObject object;
        object.reference = ldName + "/" + lnName + "." + name;
        std::string path = AomPathText(ChildNamed(ln, "DOI", name));
        // The DO's place among all the LNodeType's children (a Private, a
        // Text or a comment before it counts), as the object directory
        // numbers it.
        object.objectPath = path.empty() ? lnPath + "/" + std::to_string(d->GetIndexInParent() + 1) : path;
        auto doType = m_DoTypes.find(Attr(d, "type"));
        if (doType == m_DoTypes.end()) continue;
        object.cdc = Attr(doType->second, "cdc");
        object.doType = Attr(d, "type");
        // A sub-object, or an attribute beside sub-objects, with a count of
        // more than one is an array: each element is its own object, named
        // with its index ("har[2]"), as the module maps it.
        const bool hasSdo = !Children(doType->second, "SDO").empty();
        for (CNode* da : Children(doType->second, "DA")) {
            const uint32_t count = hasSdo ? CountOf(doType->second, da) : 0;
            if (count <= 1) {
                AddAttributes(object, object.reference, Attr(da, "fc"), da, 0);
                continue;
            }
            for (uint32_t k = 0; k < count; ++k)
                AddAttributes(object, object.reference, Attr(da, "fc"), da, 0, "[" + std::to_string(k) + "]");
        }
        // Sub-objects: their attributes under the sub-object's name, kept
        // with the data object's; each sub-object is an object of its own
        // as well (a data set may name it as a member), with its DOType.
        for (CNode* sdo : Children(doType->second, "SDO")) {
            auto sub = m_DoTypes.find(Attr(sdo, "type"));
            if (sub == m_DoTypes.end()) continue;
            const uint32_t count = CountOf(doType->second, sdo);
            for (uint32_t m = 0; m < (count > 1 ? count : 1); ++m) {
                SDataObject part;
                part.reference =
                    object.reference + "." + Attr(sdo, "name") + (count > 1 ? "[" + std::to_string(m) + "]" : "");
                part.objectPath = object.objectPath;
                part.cdc = Attr(sub->second, "cdc");
                part.doType = sub->first;
                const size_t first = object.attributes.size();
                for (CNode* da : Children(sub->second, "DA"))
                    AddAttributes(object, part.reference, Attr(da, "fc"), da, 0);
                part.attributes.assign(object.attributes.begin() + static_cast<std::ptrdiff_t>(first),
                                       object.attributes.end());
                m_SubObjectsByReference[part.reference] = m_SubObjects.size();
                m_SubObjects.push_back(std::move(part));
            }
        }
        m_Objects.push_back(object);
    }
    // Instance values: DOI/SDI/DAI Val of the node override the defaults.
    for (CNode* doi : Children(ln, "DOI")) ApplyInstanceValues(doi, ldName + "/" + lnName + "." + Attr(doi, "name"));
}

size_t CSclDevice::AddLeavesOfModuleTypes(const MMS::SIec8ParDbImage& image)
{
    // Compressed paths as byte strings: std::string orders them byte by byte
    // as a vector would, without the optimiser's false overread warning
    // that a vector key draws at -O3.
    const auto key = [](const uint8_t* data, size_t length) {
        return std::string(reinterpret_cast<const char*>(data), length);
    };
    std::map<std::string, size_t> objectsByPath;
    for (size_t o = 0; o < m_Objects.size(); ++o) {
        const tCompressedPath path = CNumIdPath(m_Objects[o].objectPath.c_str()).GetCompressedPath();
        if (path.GetData() != nullptr) objectsByPath[key(path.GetData(), path.GetLength())] = o;
    }
    std::set<size_t> added;
    for (const MMS::SParDbLnType& type : image.lnTypes) {
        const std::vector<MMS::SParDbElement>& els = type.elements;
        if (els.empty() || els[0].element.tag != MmsKit::RtTag::StructStart) continue;
        // The logical node's structure holds its FC structures, which hold
        // the data objects.
        for (size_t f = 1; f < els.size() && els[f].element.tag == MmsKit::RtTag::StructStart;) {
            const std::string fc = els[f].name.value_or("");
            const bool forwarded = fc == "SP" || fc == "SG";
            size_t k = f + 1;
            while (k < els.size() && els[k].element.tag != MmsKit::RtTag::StructEnd) {
                // A data object that is an array itself has no name of its
                // own in the paths: it is not walked.
                const bool walk = forwarded && els[k].element.tag == MmsKit::RtTag::StructStart;
                k = WalkElement(els, k, "", walk, [&](size_t leaf, const std::string& relative) {
                    const int32_t ref = els[leaf].rtRef;
                    if (ref < 0 || static_cast<size_t>(ref) >= image.rtRefs.size()) return;
                    const uint32_t base = image.rtRefs[static_cast<size_t>(ref)].basePath;
                    if (base >= image.paths.size()) return;
                    auto object = objectsByPath.find(key(image.paths[base].data(), image.paths[base].size()));
                    const std::string bType = BTypeOfLeaf(els[leaf].element);
                    if (object == objectsByPath.end() || bType.empty()) return;
                    SDataObject& o = m_Objects[object->second];
                    const std::string reference = o.reference + "." + relative;
                    if (m_ByReference.count(reference) != 0) return;
                    SDataAttribute a;
                    a.reference = reference;
                    a.objectPath = o.objectPath;
                    a.relative = relative;
                    a.fc = fc;
                    a.bType = bType;
                    a.value = DefaultValue(bType);
                    a.timeMs = NowMs();
                    m_ByReference[reference] = m_Attributes.size();
                    o.attributes.push_back(m_Attributes.size());
                    // A leaf of a sub-object is one of its attributes too.
                    for (size_t dot = relative.find('.'); dot != std::string::npos; dot = relative.find('.', dot + 1)) {
                        auto sub = m_SubObjectsByReference.find(o.reference + "." + relative.substr(0, dot));
                        if (sub != m_SubObjectsByReference.end())
                            m_SubObjects[sub->second].attributes.push_back(m_Attributes.size());
                    }
                    added.insert(m_Attributes.size());
                    m_Attributes.push_back(a);
                });
            }
            f = k + 1;
        }
    }
    // An instance value the file gives for such a leaf (a DAI its type
    // does not declare) is its value.
    if (!added.empty()) {
        for (const SLogicalNode& ln : m_Nodes) {
            for (CNode* doi : Children(ln.node, "DOI"))
                ApplyInstanceValues(doi, ln.reference + "." + Attr(doi, "name"), &added);
        }
    }
    return added.size();
}

void CSclDevice::ApplyInstanceValues(CNode* element, const std::string& reference, const std::set<size_t>* only)
{
    // An SDI or DAI with ix is an element of an array ("crvPts[1]"); one
    // without a name is an element of the array its parent names.
    const auto below = [&](CNode* c) {
        const std::string name = Attr(c, "name");
        const std::string ix = Attr(c, "ix");
        return (name.empty() && !ix.empty() ? reference : reference + "." + name) + (ix.empty() ? "" : "[" + ix + "]");
    };
    for (int i = 0; i < element->GetChildCount(); ++i) {
        CNode* c = element->GetChild(i);
        if (Is(c, "SDI")) {
            ApplyInstanceValues(c, below(c), only);
        } else if (Is(c, "DAI")) {
            const std::string daReference = below(c);
            auto it = m_ByReference.find(daReference);
            std::vector<CNode*> vals = Children(c, "Val");
            if (it != m_ByReference.end() && !vals.empty() && (only == nullptr || only->count(it->second) != 0))
                m_Attributes[it->second].value = ContentOf(vals.front());
        }
    }
}

void CSclDevice::AddAttributes(SDataObject& object, const std::string& prefix, const std::string& fc, CNode* da,
                               int depth, const std::string& index)
{
    const std::string name = Attr(da, "name") + index;
    const std::string bType = Attr(da, "bType");
    const std::string reference = prefix + "." + name;
    if (bType == "Struct") {
        auto t = m_DaTypes.find(Attr(da, "type"));
        if (t == m_DaTypes.end() || depth > 8) return;
        m_StructTypes[reference] = t->first;
        for (CNode* bda : Children(t->second, "BDA")) AddAttributes(object, reference, fc, bda, depth + 1);
        return;
    }
    SDataAttribute a;
    a.reference = reference;
    a.objectPath = object.objectPath;
    a.relative = reference.substr(object.reference.size() + 1);
    a.fc = fc;
    a.bType = bType;
    if (bType == "Enum") a.enumType = Attr(da, "type");
    a.value = DefaultValue(bType);
    // An enumeration without a value starts at its first member (0 is no
    // member of most of them).
    if (bType == "Enum") {
        auto first = m_EnumFirst.find(a.enumType);
        if (first != m_EnumFirst.end()) a.value = first->second;
    }
    std::vector<CNode*> vals = Children(da, "Val");
    if (!vals.empty()) a.value = ContentOf(vals.front());
    a.timeMs = NowMs();
    m_ByReference[reference] = m_Attributes.size();
    object.attributes.push_back(m_Attributes.size());
    m_Attributes.push_back(a);
}

SDataAttribute* CSclDevice::Find(const std::string& reference)
{
    auto it = m_ByReference.find(reference);
    if (it == m_ByReference.end()) it = m_ByReference.find(reference + ".stVal");
    if (it == m_ByReference.end()) it = m_ByReference.find(reference + ".mag.f");
    if (it == m_ByReference.end()) it = m_ByReference.find(reference + ".mag.i");
    return it == m_ByReference.end() ? nullptr : &m_Attributes[it->second];
}

SDataAttribute* CSclDevice::TimeStampOf(const SDataAttribute& attribute)
{
    // "LD/LN.A.phsA.cVal.mag.f": LD/LN.A.phsA.cVal.mag.t, ...cVal.t, then
    // LD/LN.A.phsA.t, which a sub-object has; never above the data object.
    const size_t objectEnd = attribute.reference.size() - attribute.relative.size();
    std::string prefix = attribute.reference;
    for (size_t dot = prefix.rfind('.'); dot != std::string::npos && dot + 1 >= objectEnd; dot = prefix.rfind('.')) {
        prefix.resize(dot);
        auto it = m_ByReference.find(prefix + ".t");
        if (it != m_ByReference.end() && m_Attributes[it->second].bType == "Timestamp") return &m_Attributes[it->second];
    }
    return nullptr;
}

const SDataObject* CSclDevice::FindObject(const std::string& reference) const
{
    for (const SDataObject& o : m_Objects) {
        if (o.reference == reference) return &o;
    }
    auto sub = m_SubObjectsByReference.find(reference);
    return sub == m_SubObjectsByReference.end() ? nullptr : &m_SubObjects[sub->second];
}

std::string CSclDevice::StructTypeOf(const std::string& reference) const
{
    auto it = m_StructTypes.find(reference);
    return it == m_StructTypes.end() ? std::string() : it->second;
}

bool CSclDevice::EnumOrd(const std::string& enumType, const std::string& text, int32_t& ord) const
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end != nullptr && *end == '\0') {
        ord = static_cast<int32_t>(number);
        return true;
    }
    auto type = m_EnumOrds.find(enumType);
    if (type == m_EnumOrds.end()) return false;
    auto value = type->second.find(text);
    if (value == type->second.end()) return false;
    ord = value->second;
    return true;
}

std::string CSclDevice::Lln0ObjectPath(const std::string& doName) const
{
    auto it = m_FirstLln0Paths.find(doName);
    return it == m_FirstLln0Paths.end() ? std::string() : it->second;
}

}  // namespace MainBoard
