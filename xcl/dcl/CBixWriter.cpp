// CBixParser, writing side: header, lists, string tables, fragments, elements
// and values of the binary Dcl form.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "CBixParser.h"
#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CNumIdPath.h"
#include "CParserController.h"
#include "CNodeKinds.h"
#include "CStringIdConverter.h"
#include "XclCrc32.h"

namespace Orvanta::Korvelan::Scl {

namespace {
std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CBixParser::") + method; }

constexpr std::uint16_t ATTR_XML_LANGUAGE = 470;
constexpr std::uint16_t ATTR_XML_LANGUAGE_VERSION = 471;

bool IsTypeCompatible(std::uint32_t declared, std::uint32_t actual)
{
    return declared == actual || ((declared == VT_COMPRESSED_PATH || declared == VT_DA_REF) && actual == VT_SCL_STRING);
}

bool IsTypeKeyClass(std::uint32_t cls)
{
    return cls == 112 || cls == 113 || cls == 114 || cls == 118 || cls == 119 || cls == 120 || cls == 179 || cls == 180;
}
}  // namespace

// ---- primitives ----
std::uint32_t CBixParser::GetPos() const { return m_WrittenToFile + static_cast<std::uint32_t>(m_Out.size()); }

bool CBixParser::WriteBytes(const std::uint8_t* data, std::size_t n)
{
    if (n == 0) {
        return true;
    }
    if (!m_File.IsOpen()) {
        XclReportError("Error writing to file named '" + m_FileName + "'.", Place("WriteBytes").c_str(), 1);
        return false;
    }
    m_Out.insert(m_Out.end(), data, data + n);
    NextCrc(data, n);
    if (m_Out.size() >= 256 * 1024 && m_bHeaderComplete) {
        return Flush();
    }
    return true;
}

bool CBixParser::Flush()
{
    if (m_Out.empty()) {
        return true;
    }
    if (m_File.Write(m_Out.data(), m_Out.size()) != m_Out.size()) {
        XclReportError("Error writing to file named '" + m_FileName + "'.", Place("WriteBytes").c_str(), 1);
        return false;
    }
    m_WrittenToFile += static_cast<std::uint32_t>(m_Out.size());
    m_Out.clear();
    return true;
}

bool CBixParser::WriteByte(std::uint8_t v, bool crc)
{
    std::uint32_t keep = m_Crc;
    bool ok = WriteBytes(&v, 1);
    if (!crc) m_Crc = keep;
    return ok;
}

bool CBixParser::WriteShort(std::uint16_t v, bool crc)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::uint32_t keep = m_Crc;
    bool ok = WriteBytes(b, 2);
    if (!crc) m_Crc = keep;
    return ok;
}

bool CBixParser::WriteLong(std::uint32_t v, bool crc)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::uint32_t keep = m_Crc;
    bool ok = WriteBytes(b, 4);
    if (!crc) m_Crc = keep;
    return ok;
}

bool CBixParser::WriteLongLong(std::uint64_t v, bool crc)
{
    return WriteLong(static_cast<std::uint32_t>(v >> 32), crc) && WriteLong(static_cast<std::uint32_t>(v), crc);
}

bool CBixParser::WriteString(const char* text)
{
    return WriteBytes(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1);
}

bool CBixParser::WriteString(const char* text, std::size_t width)
{
    const std::size_t n = std::strlen(text);
    if (n >= width) {
        return false;
    }
    std::vector<std::uint8_t> field(width, 0);
    std::memcpy(field.data(), text, n);
    return WriteBytes(field.data(), width);
}

bool CBixParser::PatchBytes(std::uint32_t position, const std::uint8_t* data, std::size_t n)
{
    auto fail = [&]() {
        XclReportError("Could not patch data at position " + std::to_string(position) + " in file '" + m_FileName + "'.",
                       Place("PatchLong").c_str(), 1);
        return false;
    };
    if (position + n > GetPos()) {
        return fail();
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t p = position + static_cast<std::uint32_t>(i);
        if (p < m_Head.size()) {
            m_Head[p] = data[i];
        }
        for (std::size_t f = 0; f < m_FragmentStarts.size(); ++f) {
            if (p >= m_FragmentStarts[f] && p < m_FragmentStarts[f] + 14) {
                m_FragmentHeads[f][p - m_FragmentStarts[f]] = data[i];
            }
        }
    }
    if (position >= m_WrittenToFile) {
        std::memcpy(m_Out.data() + (position - m_WrittenToFile), data, n);
        return true;
    }
    // Already in the file: patch it there (and the pending copy for any part
    // that is not yet written).
    std::size_t inFile = std::min<std::size_t>(n, m_WrittenToFile - position);
    if (m_File.Seek(static_cast<long>(position), 0) != 0 || m_File.Write(data, inFile) != inFile ||
        m_File.Seek(0, 2) != 0) {
        return fail();
    }
    if (inFile < n) {
        std::memcpy(m_Out.data(), data + inFile, n - inFile);
    }
    return true;
}

bool CBixParser::PatchByte(std::uint32_t position, std::uint8_t v) { return PatchBytes(position, &v, 1); }

bool CBixParser::PatchShort(std::uint32_t position, std::uint16_t v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return PatchBytes(position, b, 2);
}

bool CBixParser::PatchLong(std::uint32_t position, std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return PatchBytes(position, b, 4);
}

// ---- strings ----
const char* CBixParser::GetStringText(std::int32_t fileId)
{
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    return conv ? conv->GetBufferFromStringId(conv->GetLocalStringId(fileId)) : nullptr;
}

bool CBixParser::IsReservedPattern(std::int32_t fileId)
{
    static const char* const prefixes[] = {"korvelanName", "KORVELAN5_DOType", "KORVELAN5_DAType", "KORVELAN5_Textlist",
                                           "KORVELAN5_EnType"};
    const char* text = GetStringText(fileId);
    if (!text) {
        return false;
    }
    for (const char* p : prefixes) {
        if (std::strncmp(text, p, std::strlen(p)) == 0) {
            return true;
        }
    }
    return false;
}

bool CBixParser::AddStringToMaps(bool mainTarget, std::int32_t id)
{
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    const std::int32_t f = conv ? conv->GetFileStringId(id) : id;
    const std::int64_t fixed = m_FixedStringIdCount;
    if (f > fixed && IsReservedPattern(f)) {
        if (f > 0xFFFF) {
            XclReportError("Registered string id " + std::to_string(f) + " cannot be stored in a Dcl file.",
                           Place("AddStringToMaps").c_str(), 1, nullptr, f);
            return false;
        }
        if (m_RegisteredIndexById.count(f) == 0) {
            if (static_cast<std::uint32_t>(f) > m_RegistryCount) {
                m_RegistryCount = static_cast<std::uint32_t>(f);
            }
            if (mainTarget) {
                m_RegisteredIndexById[f] = static_cast<std::uint16_t>(f);
                m_RegisteredTable[static_cast<std::uint16_t>(f)] = f;
            } else if (m_FragRegisteredIndexById.count(f) == 0) {
                m_FragRegisteredIndexById[f] = static_cast<std::uint16_t>(f);
                m_FragRegisteredTable[static_cast<std::uint16_t>(f)] = f;
            }
        }
        return true;
    }
    if (f < 0 || f > fixed) {
        if (m_LocalIndexById.count(f) == 0) {
            if (mainTarget) {
                std::uint16_t index = static_cast<std::uint16_t>(m_LocalIndexById.size());
                m_LocalIndexById[f] = index;
                m_LocalTable[index] = f;
            } else if (m_FragLocalIndexById.count(f) == 0) {
                std::uint16_t index = static_cast<std::uint16_t>(m_LocalIndexById.size() + m_FragLocalIndexById.size());
                m_FragLocalIndexById[f] = index;
                m_FragLocalTable[index] = f;
            }
        }
    }
    return true;
}

bool CBixParser::CheckCompressedPath(const tBinDataVarLength* path)
{
    if (!path) {
        return false;
    }
    CNumIdPath numIdPath;
    if (!numIdPath.SetFromCompressedBytes(path->GetData(), path->GetLength())) {
        return false;
    }
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    for (int i = 0; i < numIdPath.GetCount(); ++i) {
        const tNumIdPathElement& e = numIdPath.GetElement(i);
        if (e.kind != 0) {
            continue;
        }
        for (int k = 0; k < e.count && k < 3; ++k) {
            if (e.ids[k] < 0) {
                XclReportError("File uses a node with an unknown name string referenced in an aompath!",
                               Place("CheckCompressedPath").c_str(), 1);
                return false;
            }
            std::int32_t f = conv ? conv->GetFileStringId(e.ids[k]) : e.ids[k];
            if (f > static_cast<std::int64_t>(m_FixedStringIdCount) && !IsReservedPattern(f)) {
                XclReportError("File uses a node with an unreserved name string unknown to the reading Lib which is "
                               "referenced in an aompath.",
                               Place("CheckCompressedPath").c_str(), 1);
                return false;
            }
        }
    }
    return true;
}

bool CBixParser::FillStringMaps(CNode* node)
{
    m_LocalIndexById.clear();
    m_LocalTable.clear();
    m_RegisteredIndexById.clear();
    m_RegisteredTable.clear();
    return FillStringMapsRecursive(true, node);
}

bool CBixParser::FillStringMapsRecursive(bool mainTarget, const CNode* node)
{
    if (!node) {
        return true;
    }
    bool ok = true;
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    if (IsTypeKeyClass(node->GetClassId())) {
        tSclAttribute pairs[3];
        int n = node->GetKeyPair(pairs);
        for (int i = 0; i < n && i < 3; ++i) {
            std::int32_t f = conv ? conv->GetFileStringId(*pairs[i].value.GetStringId()) : 0;
            std::string text;
            pairs[i].value.ToString(text);
            const bool reserved = IsReservedPattern(f);
            if (f < 0 && reserved) {
                XclReportError("The data to be written to file uses an SCL node (DOType, DAType, EnumType, DA, BDA and "
                               "such) with an id attribute ('" + text + "') unknown to the writing Lib. The file might be "
                               "suitable for testing new types, but would impose problems when being loaded to the device.",
                               Place("FillStringMapsRecursive").c_str(), 1, node);
            } else if (f > static_cast<std::int64_t>(m_FixedStringIdCount) && !reserved) {
                XclReportError("The data to be written to file uses an SCL node (DOType, DAType, EnumType, DA, BDA and "
                               "such) with an id attribute ('" + text + "') not using the reserved pattern. The file might "
                               "be suitable for testing new types, but would impose problems when being loaded to the device.",
                               Place("FillStringMapsRecursive").c_str(), 1, node);
            }
        }
    }
    auto take = [&](const tVariant& v, const CNode* location) {
        if (v.GetType() == VT_STRING_ID) {
            if (!AddStringToMaps(mainTarget, *v.GetStringId())) ok = false;
        } else if (v.GetType() == VT_COMPRESSED_PATH) {
            if (!CheckCompressedPath(v.GetBinary())) {
                XclReportError("Compressed path cannot be stored in the given 'XML language version'.",
                               Place("FillStringMapsRecursive").c_str(), 1, location);
                ok = false;
            }
        }
    };
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        take(node->GetAttributeAt(i)->value, node);
    }
    if (node->IsSpecialNode()) {
        if (node->IsKindOf(XCL_CLASS_CONTENT)) {
            take(static_cast<const CDataLeaf*>(node)->GetValue(), nullptr);
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) {
        if (!FillStringMapsRecursive(mainTarget, node->GetChild(i))) {
            ok = false;
        }
    }
    return ok;
}

bool CBixParser::WriteStringTable(const tIdByIndex& table, bool registered)
{
    std::uint64_t sum = 0;
    for (const auto& [index, id] : table) {
        const char* text = GetStringText(id);
        if (!text) {
            XclReportError("Unknown string id.", Place("WriteStringTable").c_str(), 1, nullptr, id);
            return false;
        }
        sum += std::strlen(text) + 1 + (registered && m_FormatVersion >= 2 ? m_RegisteredIdSize : 0);
    }
    if (sum + 9 > 0xFFFFFFFFull || table.size() > 0xFFFF) {
        return false;
    }
    if (!WriteLong(static_cast<std::uint32_t>(sum + 9)) || !WriteShort(static_cast<std::uint16_t>(table.size())) ||
        !WriteByte(0) || !WriteShort(0)) {
        return false;
    }
    if (registered) {
        for (const auto& [index, id] : table) {
            if (!WriteShort(index)) return false;
        }
    }
    for (const auto& [index, id] : table) {
        const char* text = GetStringText(id);
        if (!text) {
            XclReportError("Unknown string id.", Place("WriteStringTable").c_str(), 1, nullptr, id);
            return false;
        }
        if (!WriteString(text)) return false;
    }
    return true;
}

// ---- file start and fragments ----
bool CBixParser::ConstructForWrite(CNode* node)
{
    if (!node) {
        return false;
    }
    // The header holds the root's language texts in fixed-width fields with a
    // closing zero byte; a longer text is refused before anything is written.
    if (CNode* root = node->GetRootElement()) {
        struct {
            std::uint16_t nameId;
            std::size_t maxLength;
            const char* name;
        } const fields[] = {{ATTR_XML_LANGUAGE, 7, "xmlLanguage"}, {ATTR_XML_LANGUAGE_VERSION, 9, "xmlLanguageVersion"}};
        for (const auto& field : fields) {
            std::string text;
            if (root->HasAttribute(field.nameId)) root->GetAttribute(field.nameId).ToString(text);
            if (text.size() > field.maxLength) {
                XclReportError(std::string("Root attribute '") + field.name + "' = '" + text + "' is longer than " +
                                   std::to_string(field.maxLength) + " characters and cannot be stored in a Dcl file.",
                               Place("ConstructForWrite").c_str(), 1, root, field.nameId);
                return false;
            }
        }
    }
    if (!CheckDepth(node, "ConstructForWrite")) {
        return false;
    }
    if (OpenFile("w+b") != 0) {
        XclReportError("Opening Dcl file '" + m_FileName + "' for writing failed. " + CXclFile::ErrorText(m_File.LastError()),
                       Place("ConstructForWrite").c_str(), 1);
        return false;
    }
    m_Crc = 0xFFFFFFFFu;
    if (!WriteString("Dcl")) return false;
    m_HeaderStart = GetPos();
    if (!WriteShort(HEADER_SIZE)) return false;
    m_FormatVersion = 2;
    if (!WriteByte(m_FormatVersion)) return false;
    m_ErrorFieldPos = GetPos();
    if (!WriteByte(0)) return false;
    CNode* root = node->GetRootElement();
    if (!root) {
        return false;
    }
    std::string language, version;
    if (root->HasAttribute(ATTR_XML_LANGUAGE)) root->GetAttribute(ATTR_XML_LANGUAGE).ToString(language);
    if (language.size() >= 8 || !WriteString(language.c_str(), 8)) return false;
    if (root->HasAttribute(ATTR_XML_LANGUAGE_VERSION)) root->GetAttribute(ATTR_XML_LANGUAGE_VERSION).ToString(version);
    if (version.size() >= 10 || !WriteString(version.c_str(), 10)) return false;
    m_XmlLanguageVersion = version.empty() ? 0 : CParserController::StringToSclVersion(version.c_str());
    if (!WriteString(std::string(LIBRARY_VERSION_TEXT).substr(0, 12).c_str())) return false;
    m_FileLengthPos = GetPos();
    if (!WriteLong(0) || !WriteLong(0)) return false;
    if (!WriteByte(0)) return false;
    m_FragmentCountPos = GetPos();
    if (!WriteShort(0) || !WriteByte(m_RegisteredIdSize)) return false;
    m_FixedStringIdCount = m_XmlLanguageVersion == 10001 ? 15126 : 18380;
    if (!WriteLong(m_FixedStringIdCount)) return false;
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    m_RegistryCount = static_cast<std::uint32_t>(conv ? conv->GetMaxStringId() : 18380);
    if (!FillStringMaps(node)) return false;
    if (static_cast<std::uint64_t>(m_RegistryCount) + m_LocalIndexById.size() >= 65536) {
        XclReportError("Too many strings for one Dcl file.", Place("ConstructForWrite").c_str(), 1);
        return false;
    }
    if (!WriteLong(m_RegistryCount)) return false;
    if (GetPos() != m_HeaderStart + HEADER_SIZE) {
        XclReportError("Header size mismatch", Place("ConstructForWrite").c_str(), 1);
        return false;
    }
    m_Namespaces.clear();
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    for (int i = 0; i < root->GetAttributeCount(); ++i) {
        const std::uint16_t id = root->GetAttributeAt(i)->nameId;
        if (id == 3 || id == 985) continue;
        const char* name = names ? names->GetNameFromNameId(id) : nullptr;
        if (!name || std::strncmp(name, "xmlns:", 6) != 0) continue;
        std::uint16_t ns = names->GetNameId(name + 6);
        if (ns == 0) {
            XclReportError(std::string("Unknown namespace '") + name + "' discarded.", Place("ConstructForWrite").c_str(), 1, root);
            continue;
        }
        m_Namespaces.push_back(ns);
    }
    if (!WriteShort(static_cast<std::uint16_t>(m_Namespaces.size()))) return false;
    for (std::uint16_t ns : m_Namespaces) {
        if (!WriteShort(ns)) return false;
    }
    m_WideElements.clear();
    FillDclElementIdSet(m_WideElements);
    if (!WriteShort(static_cast<std::uint16_t>(m_WideElements.size()))) return false;
    for (std::uint16_t id : m_WideElements) {
        if (!WriteShort(id)) return false;
    }
    if (!WriteStringTable(m_LocalTable, false) || !WriteStringTable(m_RegisteredTable, true)) {
        return false;
    }
    m_Head = m_Out;
    m_bHeaderComplete = true;
    CNode* none = nullptr;
    return StartWriteFragment(none, true);
}

bool CBixParser::StartWriteFragment(CNode* node, bool withoutMaps)
{
    ResetFragment();
    if (m_FragmentCount == 0xFFFF) {
        XclReportError("Dcl file format cannot hold more than 65535 fragments.", Place("StartWriteFragment").c_str(), 1);
        return false;
    }
    ++m_FragmentCount;
    ++m_FragmentIndex;
    if (m_FragmentCountPos == 0 || !PatchShort(m_FragmentCountPos, m_FragmentCount)) {
        return false;
    }
    const std::uint32_t start = GetPos();
    std::string address;
    if (node) {
        CNode* parent = node->GetParent();
        address = parent ? parent->GetPathText(node->GetDocument()) : std::string();
        if (address.size() + 1 > 0xFFFF) {
            return false;
        }
    }
    const std::uint16_t addressLength = node ? static_cast<std::uint16_t>(address.size() + 1) : 0;
    if (!WriteShort(FRAGMENT_HEADER_SIZE)) return false;
    m_FragmentStart = GetPos();
    if (!WriteLong(FRAGMENT_HEADER_SIZE) || !WriteLong(0) || !WriteByte(0) || !WriteShort(addressLength)) return false;
    if (addressLength != 0 && !WriteString(address.c_str(), addressLength)) return false;
    if (!WriteByte(0)) return false;
    // The first 14 bytes of the fragment belong to the header checksum.
    const std::array<std::uint8_t, 14> head{0, static_cast<std::uint8_t>(FRAGMENT_HEADER_SIZE), 0, 0, 0,
                                            static_cast<std::uint8_t>(FRAGMENT_HEADER_SIZE), 0, 0, 0, 0, 0,
                                            static_cast<std::uint8_t>(addressLength >> 8),
                                            static_cast<std::uint8_t>(addressLength),
                                            static_cast<std::uint8_t>(addressLength != 0 ? address[0] : 0)};
    m_FragmentStarts.push_back(start);
    m_FragmentHeads.push_back(head);
    m_Crc = 0xFFFFFFFFu;
    if (!withoutMaps && !FillStringMapsRecursive(false, node)) {
        return false;
    }
    return WriteStringTable(m_FragLocalTable, false) && WriteStringTable(m_FragRegisteredTable, true);
}

bool CBixParser::StopWritingFragment()
{
    if (m_FragmentStart == 0) {
        return true;
    }
    const std::uint32_t length = GetPos() - m_FragmentStart + 2;
    const bool ok = PatchLong(m_FragmentStart, length) && PatchLong(m_FragmentStart + 4, m_Crc);
    ResetFragment();
    return ok;
}

tXclResult CBixParser::StartAppend(CNode* node)
{
    if (!node || !node->GetParent()) {
        return 1;
    }
    if (!CheckDepth(node, "StartAppend")) {
        return 1;
    }
    if (m_FragmentStart != 0 && !StopWritingFragment()) {
        return 1;
    }
    return StartWriteFragment(node, false) ? 0 : 1;
}

tXclResult CBixParser::StopAppend()
{
    if (m_FragmentStart == 0) {
        return 1;
    }
    return StopWritingFragment() ? 0 : 1;
}

// ---- elements ----
tXclResult CBixParser::WriteTag(CNode* node, int, bool open, bool)
{
    if (!node) {
        XclReportError("writeTag: apNode == NULL ", Place("WriteTag").c_str(), 1);
        return 1;
    }
    if (!open || node->IsKindOf(XCL_CLASS_PI)) {
        return 0;
    }
    const std::uint16_t n = node->GetNameId();
    CNode* p = node->GetParent();
    // Under the document and under an element that accepts any content the
    // element is named by its 16-bit name id, whatever the language version
    // (the reader expects exactly this form there). A name that has no
    // built-in id cannot take that form: like a child its parent does not
    // allow, it is written by name (16-bit 0, then the name) and flagged, so
    // that the element still takes its place among the counted children.
    bool ok;
    if (!p || p->AcceptsAnyContent()) {
        if (n >= 1 && n <= 1269) {
            ok = WriteShort(n);
        } else {
            m_ErrorFlags |= 2;
            XclReportError("Element '" + node->GetElementNameString() +
                               "' has no built-in name id; written by name and flagged as faulty data.",
                           Place("WriteTag").c_str(), 1, p, n);
            ok = WriteShort(0) && WriteString(node->GetElementNameString().c_str());
        }
    } else {
        const std::int8_t i = static_cast<std::int8_t>(p->GetChildIndex(n));
        if (i >= 1) {
            ok = WriteByte(static_cast<std::uint8_t>(i));
        } else {
            m_ErrorFlags |= 2;
            XclReportError("Child element not allowed according to schema data.", Place("WriteTag").c_str(), 1, p, n);
            ok = WriteByte(0) && WriteString(node->GetElementNameString().c_str());
        }
    }
    const tXclResult r = ok ? WriteAttribs(node) : 1;
    if (r != 0) {
        // The element's record is cut short: the counts written above it no
        // longer agree with what follows, so the file must not look sound.
        m_bElementWriteFailed = true;
    }
    return r;
}

tXclResult CBixParser::WriteChildCount(CNode* node)
{
    // Counts exactly the children written as elements, unknown elements (kept
    // by name under any-content parents) included: the reader takes this count
    // for the number of element records that follow.
    int count = 0;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        CNode* c = node->GetChild(i);
        if (c && !c->IsSpecialNode()) {
            ++count;
        }
    }
    if (count > 32767) {
        XclReportError("Dcl file format cannot represent more than 32767 children at a single node.",
                       Place("WriteChildCount").c_str(), 1, node);
        return 1;
    }
    if (count < 128) {
        return WriteByte(static_cast<std::uint8_t>(count)) ? 0 : 1;
    }
    return WriteByte(static_cast<std::uint8_t>(0x80 + count / 256)) && WriteByte(static_cast<std::uint8_t>(count % 256)) ? 0 : 1;
}

tXclResult CBixParser::WriteAttribs(CNode* node)
{
    if (!node) {
        XclReportError("writeAttribs: apNode == NULL ", Place("WriteAttribs").c_str(), 1);
        return 1;
    }
    CNode* content = node->GetChildByClassId(XCL_CLASS_CONTENT, 0);
    std::vector<int> attrs;
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        if (!IsNamespaceDeclaration(node->GetAttributeAt(i)->nameId)) {
            attrs.push_back(i);
        }
    }
    if (attrs.size() > 127) {
        XclReportError("Dcl file format cannot represent more than 127 attributes at a single node.",
                       Place("WriteAttribs").c_str(), 1, node);
        return 1;
    }
    if (!WriteByte(static_cast<std::uint8_t>(attrs.size() | (content ? 0x80u : 0u)))) return 1;
    if (tXclResult r = WriteChildCount(node); r != 0) return r;
    const bool wide = m_WideElements.count(node->GetNameId()) != 0;
    const std::size_t step = wide ? 1 : 2;
    for (std::size_t k = 0; k < attrs.size(); k += step) {
        tSclAttribute* a[2] = {const_cast<tSclAttribute*>(node->GetAttributeAt(attrs[k])), nullptr};
        if (!wide && k + 1 < attrs.size()) {
            a[1] = const_cast<tSclAttribute*>(node->GetAttributeAt(attrs[k + 1]));
        }
        std::uint32_t declared[2] = {0, 0};
        std::uint8_t index[2] = {0, 0};
        for (int j = 0; j < 2; ++j) {
            if (!a[j]) continue;
            declared[j] = node->GetAttributeType(a[j]->nameId);
            index[j] = IsTypeCompatible(declared[j], a[j]->value.GetType()) ? node->GetAttributeIndex(a[j]->nameId) : 0;
            if (index[j] > (wide ? 127 : 15)) index[j] = 0;
        }
        const std::uint8_t byte = wide ? index[0] : static_cast<std::uint8_t>(index[0] | (index[1] << 4));
        if (!WriteByte(byte)) return 1;
        for (int j = 0; j < 2; ++j) {
            if (!a[j]) continue;
            tXclResult r;
            m_pValueNode = node;
            m_ValueAttribute = a[j]->nameId;
            if (index[j] == 0) {
                m_ErrorFlags |= 1;
                CNameIdConverter* names = CNameIdConverter::GetInstance();
                const char* name = names ? names->GetNameFromNameId(a[j]->nameId) : nullptr;
                // The name id is given per run: the name says which attribute it is.
                XclReportError(std::string("Invalid attribute '") + (name ? name : "(name unknown)") + "'",
                               Place("WriteAttribs").c_str(), 2, node, a[j]->nameId, 3);
                if (!WriteString(name ? name : "") || !WriteByte(static_cast<std::uint8_t>(a[j]->value.GetType()))) return 1;
                r = WriteSimpleType(a[j]->value.GetType(), a[j]->value);
            } else {
                r = WriteSimpleType(declared[j], a[j]->value);
            }
            if (r != 0) {
                XclReportError(j == 0 ? "Can't write 1st attribute" : "Can't write 2nd attribute", Place("WriteAttribs").c_str(),
                               2, node, a[j]->nameId, 3);
                return r;
            }
        }
    }
    if (content) {
        tVariant value(static_cast<CDataLeaf*>(content)->GetValue());
        if (m_XmlLanguageVersion < 10100 && value.GetType() == VT_DECIMAL) {
            // Older readers know no decimal content: store it as Int32.
            m_pValueNode = node;
            m_ValueAttribute = 0;
            value = tVariant(DecimalToInt32(*value.GetDouble()), VT_INT32);
        }
        const std::uint32_t type = value.GetType() == VT_EMPTY ? node->GetSimpleContentType() : value.GetType();
        tXclResult r = WriteByte(static_cast<std::uint8_t>(type)) ? WriteSimpleType(type, value) : 1;
        if (r != 0) {
            XclReportError("Can't write content", Place("WriteAttribs").c_str(), 2, node);
            return r;
        }
    }
    return 0;
}

tXclResult CBixParser::WriteSimpleType(std::uint32_t declared, tVariant& valueIn)
{
    tVariant zero;
    const tVariant* value = &valueIn;
    if (value->GetType() == VT_EMPTY) {
        XclReportError("Empty variant for attribute or content rewritten.", Place("WriteSimpleType").c_str(), 0);
        tVariant::StringToVariant(declared == VT_SCL_STRING || declared == VT_EMPTY ? "" : "0", declared, zero);
        if (zero.GetType() != declared) zero.SetInline(declared, 0);
        value = &zero;
    }
    if (!IsTypeCompatible(declared, value->GetType()) && !(declared == VT_EMPTY || declared >= VT_TYPE_COUNT)) {
        XclReportError("Wrong binary type in DOM data.", Place("WriteSimpleType").c_str(), 1, nullptr, declared);
        return 1;
    }
    switch (declared) {
    case VT_COMPRESSED_PATH:
    case VT_DA_REF: {
        if (value->GetType() == VT_SCL_STRING) {
            return WriteByte(0xFF) && WriteString(value->GetSclString().c_str()) ? 0 : 1;
        }
        const tBinDataVarLength* b = value->GetBinary();
        const std::uint32_t n = b ? b->GetLength() : 0;
        if (n > 254) {
            XclReportError("Compressed path too large.", Place("WriteSimpleType").c_str(), 1);
            return 1;
        }
        return WriteByte(static_cast<std::uint8_t>(n)) && WriteBytes(b ? b->GetData() : nullptr, n) ? 0 : 1;
    }
    case VT_SCL_STRING: return WriteString(value->GetSclString().c_str()) ? 0 : 1;
    case VT_SCL_VERSION:
    case VT_INT32:
    case VT_UINT32:
    case VT_EXTENDED_VERSION:
    case VT_REAL32: return WriteLong(value->GetRawWord()) ? 0 : 1;
    case VT_TEXT_REF:
        return WriteShort(static_cast<std::uint16_t>(value->GetRawWord() & 0xFFFF)) &&
                       WriteShort(static_cast<std::uint16_t>(value->GetRawWord() >> 16))
                   ? 0
                   : 1;
    case VT_INT8:
    case VT_UINT8: return WriteByte(static_cast<std::uint8_t>(value->GetRawWord())) ? 0 : 1;
    case VT_INT16:
    case VT_UINT16: return WriteShort(static_cast<std::uint16_t>(value->GetRawWord())) ? 0 : 1;
    case VT_INT64: return WriteLongLong(static_cast<std::uint64_t>(*value->GetInt64())) ? 0 : 1;
    case VT_UINT64: return WriteLongLong(*value->GetUint64()) ? 0 : 1;
    case VT_UTC_TIME: return WriteLongLong(*value->GetUtcTime()) ? 0 : 1;
    case VT_DOUBLE: {
        double d = *value->GetDouble();
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return WriteLongLong(bits) ? 0 : 1;
    }
    case VT_DECIMAL: {
        double d = *value->GetDouble();
        if (m_XmlLanguageVersion < 10100) {
            return WriteLong(static_cast<std::uint32_t>(DecimalToInt32(d))) ? 0 : 1;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return WriteLongLong(bits) ? 0 : 1;
    }
    case VT_BOOL: return WriteByte((value->GetRawWord() & 0xFF) ? 0xFF : 0x00) ? 0 : 1;
    case VT_BLOB:
    case VT_BIN_DATA: {
        const tBinDataVarLength* b = value->GetBinary();
        const std::uint32_t n = b ? b->GetLength() : 0;
        return WriteLong(n) && WriteBytes(b ? b->GetData() : nullptr, n) ? 0 : 1;
    }
    default: {
        // String ids (and the empty and unknown codes) as 16-bit values.
        const std::int32_t id = value->GetType() == VT_STRING_ID ? *value->GetStringId() : 0;
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        const std::int32_t f = conv ? conv->GetFileStringId(id) : id;
        if (f >= 0 && f <= static_cast<std::int64_t>(m_FixedStringIdCount)) {
            return WriteShort(static_cast<std::uint16_t>(f)) ? 0 : 1;
        }
        auto reg = m_RegisteredIndexById.find(f);
        if (reg == m_RegisteredIndexById.end()) {
            reg = m_FragRegisteredIndexById.find(f);
            if (reg == m_FragRegisteredIndexById.end()) reg = m_RegisteredIndexById.end();
        }
        if (reg != m_RegisteredIndexById.end()) {
            return WriteShort(reg->second) ? 0 : 1;
        }
        std::uint16_t k;
        auto loc = m_LocalIndexById.find(f);
        if (loc != m_LocalIndexById.end()) {
            k = loc->second;
        } else {
            auto floc = m_FragLocalIndexById.find(f);
            if (floc == m_FragLocalIndexById.end()) {
                return 1;
            }
            k = floc->second;
        }
        const std::uint32_t v = m_FormatVersion >= 2 ? 65535u - k : k + m_RegistryCount + 1;
        return WriteShort(static_cast<std::uint16_t>(v)) ? 0 : 1;
    }
    }
}

// ---- decimals of older language versions ----
std::int32_t CBixParser::DecimalToInt32(double d)
{
    // Truncated toward zero as the format says; a value that no signed 32-bit
    // integer holds (or no number at all) is clamped instead of converted,
    // which would be undefined.
    std::int32_t v;
    bool clamped = true;
    if (std::isnan(d)) {
        v = 0;
    } else if (d >= 2147483648.0) {
        v = std::numeric_limits<std::int32_t>::max();
    } else if (d <= -2147483649.0) {
        v = std::numeric_limits<std::int32_t>::min();
    } else {
        v = static_cast<std::int32_t>(d);
        clamped = false;
    }
    if (clamped || static_cast<double>(v) != d) {
        tLostDecimals& lost = clamped ? m_ClampedDecimals : m_TruncatedDecimals;
        if (lost.count++ == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.15g written as %d", d, static_cast<int>(v));
            std::string where = m_pValueNode ? m_pValueNode->GetPathText(m_pValueNode->GetDocument()) : std::string();
            if (m_ValueAttribute != 0) {
                CNameIdConverter* names = CNameIdConverter::GetInstance();
                const char* name = names ? names->GetNameFromNameId(m_ValueAttribute) : nullptr;
                where += std::string(" attribute '") + (name ? name : "?") + "'";
            } else {
                where += " content";
            }
            lost.first = where + ": " + text;
        }
    }
    return v;
}

void CBixParser::ReportLostDecimals()
{
    const struct {
        tLostDecimals& lost;
        const char* what;
    } kinds[] = {
        {m_TruncatedDecimals, " decimal value(s) lost their fraction: a Dcl file of a language version below "
                              "V01.01.00 stores decimals as 32-bit integers. First at "},
        {m_ClampedDecimals, " decimal value(s) lie outside the signed 32-bit range of a Dcl file of a language "
                            "version below V01.01.00 and were clamped. First at "},
    };
    for (const auto& kind : kinds) {
        if (kind.lost.count > kind.lost.reported) {
            XclReportError(std::to_string(kind.lost.count) + kind.what + kind.lost.first + ".",
                           Place("WriteSimpleType").c_str(), 1);
            kind.lost.reported = kind.lost.count;
        }
    }
}

// ---- flushing ----
bool CBixParser::CrcSkip(std::uint32_t) { return true; }

bool CBixParser::CalcFileCrc()
{
    if (!m_bHeaderComplete || m_Head.size() < m_HeaderStart + HEADER_SIZE) {
        return false;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* h = m_Head.data();
    crc = XclCrc32Update(crc, h + 4, 39);                          // offsets 4 to 42
    crc = XclCrc32Update(crc, h + 47, m_Head.size() - 47);         // 47 to the end of the main tables
    for (const auto& head : m_FragmentHeads) {
        crc = XclCrc32Update(crc, head.data(), head.size());
    }
    m_Crc = crc;
    return true;
}

tXclResult CBixParser::FlushFile() { return FlushFileInternal(); }

tXclResult CBixParser::FlushFileInternal()
{
    if (!m_File.IsOpen() || !m_bWriteMode) {
        return 0;
    }
    if (!StopWritingFragment()) return 1;
    if (!PatchByte(m_ErrorFieldPos, m_ErrorFlags)) return 1;
    // A registered string first met in an appended fragment raises the registry
    // count; the header must say so, or readers would take its id for a local string.
    if (!PatchLong(m_HeaderStart + HEADER_SIZE - 4, m_RegistryCount)) return 1;
    ReportLostDecimals();
    tXclResult answer = 0;
    if (!PatchLong(m_FileLengthPos, GetPos())) answer = 1;
    const std::uint32_t keep = m_Crc;
    if (!CalcFileCrc()) {
        XclReportError("Could not calculate file CRC!", Place("FlushFileInternal").c_str(), 1);
        answer = 1;
    } else if (m_bElementWriteFailed) {
        // An element was cut short: its parent's child count promises more than
        // follows. A stored checksum that cannot match keeps readers from
        // taking the file for sound.
        if (!m_bElementWriteFailureReported) {
            XclReportError("Dcl file '" + m_FileName + "' is incomplete after a failed element write; its header "
                           "checksum is left invalid.", Place("FlushFileInternal").c_str(), 1);
            m_bElementWriteFailureReported = true;
        }
        PatchLong(m_FileLengthPos + 4, ~m_Crc);
        answer = 1;
    } else if (!PatchLong(m_FileLengthPos + 4, m_Crc)) {
        answer = 1;
    }
    m_Crc = keep;
    if (!Flush() || m_File.Flush() != 0) {
        return 1;
    }
    if (answer == 0 && m_ErrorFlags != 0 && !m_bIgnoreIntegrityErrors) {
        answer = 1;
    }
    return answer;
}

}  // namespace Orvanta::Korvelan::Scl
