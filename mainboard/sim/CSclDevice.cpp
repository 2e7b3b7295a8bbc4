#include "CSclDevice.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNodeKinds.h"
#include "CNumIdPath.h"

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

std::vector<CNode*> Children(const CNode* n, const char* name)
{
    std::vector<CNode*> out;
    for (int i = 0; n != nullptr && i < n->GetChildCount(); ++i) {
        if (Is(n->GetChild(i), name)) out.push_back(n->GetChild(i));
    }
    return out;
}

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

bool CSclDevice::Load(const std::string& file, const std::string& iedName, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return LoadText(text.str(), iedName, error);
}

bool CSclDevice::LoadText(const std::string& text, const std::string& iedName, std::string& error)
{
    m_Document = std::make_unique<CDocument>();
    if (m_Document->ReadXmlString(text) != XCL_OK || GetRoot() == nullptr) {
        error = "not a readable XML document (see the report above)";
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
    CNode* server = nullptr;
    for (CNode* ap : Children(ied, "AccessPoint")) {
        const std::string name = Attr(ap, "name");
        if (m_PortLetter.empty() && name.size() == 1 && std::string("NFJPE").find(name) != std::string::npos)
            m_PortLetter = name;
        if (server == nullptr && !Children(ap, "Server").empty()) server = Children(ap, "Server")[0];
    }
    if (server == nullptr) {
        error = "IED " + m_IedName + " has no access point with a Server";
        return false;
    }
    if (m_PortLetter.empty()) {
        error = "IED " + m_IedName +
                " has no access point named after a module port (N, F, J, P or E): it names no configuration file";
        return false;
    }
    for (CNode* t : Children(m_Templates, "LNodeType")) m_LnTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "DOType")) m_DoTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "DAType")) m_DaTypes[Attr(t, "id")] = t;
    for (CNode* t : Children(m_Templates, "EnumType")) {
        for (CNode* v : Children(t, "EnumVal"))
            m_EnumOrds[Attr(t, "id")][ContentOf(v)] = static_cast<int32_t>(std::strtol(Attr(v, "ord").c_str(), nullptr, 10));
    }
    return BuildModel(server, error);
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
        return false;
    }
    return true;
}

void CSclDevice::AddNode(CNode* ln, const std::string& ldName, const std::string& lnPath)
{
    auto type = m_LnTypes.find(Attr(ln, "lnType"));
    if (type == m_LnTypes.end()) return;
    const std::string lnName = Attr(ln, "prefix") + Attr(ln, "lnClass") + Attr(ln, "inst");
    int position = 0;
    for (CNode* d : Children(type->second, "DO")) {
        ++position;
        const std::string name = Attr(d, "name");
        SDataObject object;
        object.reference = ldName + "/" + lnName + "." + name;
        std::string path = AomPathText(ChildNamed(ln, "DOI", name));
        object.objectPath = path.empty() ? lnPath + "/" + std::to_string(position) : path;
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
        // Sub-objects: their attributes under the sub-object's name.
        for (CNode* sdo : Children(doType->second, "SDO")) {
            auto sub = m_DoTypes.find(Attr(sdo, "type"));
            if (sub == m_DoTypes.end()) continue;
            const uint32_t count = CountOf(doType->second, sdo);
            for (uint32_t m = 0; m < (count > 1 ? count : 1); ++m) {
                const std::string name = Attr(sdo, "name") + (count > 1 ? "[" + std::to_string(m) + "]" : "");
                for (CNode* da : Children(sub->second, "DA"))
                    AddAttributes(object, object.reference + "." + name, Attr(da, "fc"), da, 0);
            }
        }
        m_Objects.push_back(object);
    }
    // Instance values: DOI/SDI/DAI Val of the node override the defaults.
    for (CNode* doi : Children(ln, "DOI")) ApplyInstanceValues(doi, ldName + "/" + lnName + "." + Attr(doi, "name"));
}

void CSclDevice::ApplyInstanceValues(CNode* element, const std::string& reference)
{
    for (int i = 0; i < element->GetChildCount(); ++i) {
        CNode* c = element->GetChild(i);
        if (Is(c, "SDI")) {
            ApplyInstanceValues(c, reference + "." + Attr(c, "name"));
        } else if (Is(c, "DAI")) {
            const std::string daReference = reference + "." + Attr(c, "name");
            auto it = m_ByReference.find(daReference);
            std::vector<CNode*> vals = Children(c, "Val");
            if (it != m_ByReference.end() && !vals.empty()) m_Attributes[it->second].value = ContentOf(vals.front());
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

const SDataObject* CSclDevice::FindObject(const std::string& reference) const
{
    for (const SDataObject& o : m_Objects) {
        if (o.reference == reference) return &o;
    }
    return nullptr;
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
