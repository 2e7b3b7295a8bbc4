// CBixParser, reading side. Every value is read through the bounded cursor
// (m_ReadPos, m_ReadLimit) over the memory image of the file; nothing is read
// past the current fragment, and every count is checked against the bytes left.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CBixParser.h"
#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CNode.h"
#include "CParserController.h"
#include "CNodeKinds.h"
#include "CStringIdConverter.h"
#include "XclCrc32.h"
#include "XclLimits.h"

namespace Orvanta::Korvelan::Scl {

namespace {
std::string Place(const char* method) { return std::string("Orvanta::Korvelan::Scl::CBixParser::") + method; }
}  // namespace

tXclResult CBixParser::Fail(const std::string& message, tXclResult code, std::int64_t additional, const char* method,
                            const CNode* location, std::uint32_t pass)
{
    XclReportError(message, Place(method).c_str(), code, location, additional, pass);
    return code;
}

// ---- primitives ----
bool CBixParser::ReadByteInWriteMode()
{
    Fail("Wrong mode (WRITE) in class.", 1, 0, "ReadByte");
    return false;
}

bool CBixParser::ReadBytes(const std::uint8_t*& block, std::uint32_t n, bool crc)
{
    if (n == 0) {
        block = m_pMem ? m_pMem + m_ReadPos : nullptr;
        return true;
    }
    if (m_bWriteMode || !m_pMem || !BytesAvailable(n)) {
        Fail("Tried to read beyond end of file fragment (file name '" + m_FileName + "').", 1, 0, "ReadBytes");
        return false;
    }
    block = m_pMem + m_ReadPos;
    m_ReadPos += n;
    if (crc) NextCrc(block, n);
    return true;
}

bool CBixParser::ReadShort(std::uint16_t& out, bool crc)
{
    const std::uint8_t* b;
    if (!ReadBytes(b, 2, crc)) return false;
    out = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool CBixParser::ReadLong(std::uint32_t& out, bool crc)
{
    const std::uint8_t* b;
    if (!ReadBytes(b, 4, crc)) return false;
    out = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool CBixParser::ReadLongLong(std::uint64_t& out, bool crc)
{
    std::uint32_t hi, lo;
    if (!ReadLong(hi, crc) || !ReadLong(lo, crc)) return false;
    out = (std::uint64_t(hi) << 32) | lo;
    return true;
}

bool CBixParser::ReadString(const char*& text, std::uint32_t& length, bool crc)
{
    if (m_bWriteMode || !m_pMem || !BytesAvailable(1)) {
        Fail("Tried to read beyond end of file fragment (file name '" + m_FileName + "').", 1, 0, "ReadString");
        return false;
    }
    const std::uint8_t* start = m_pMem + m_ReadPos;
    const void* zero = std::memchr(start, 0, m_ReadLimit - m_ReadPos);
    if (!zero) {
        Fail("String did not end within file fragment (file name '" + m_FileName + "').", 1, 0, "ReadString");
        return false;
    }
    length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - start);
    text = reinterpret_cast<const char*>(start);
    m_ReadPos += length + 1;
    if (crc) NextCrc(start, length + 1);
    return true;
}

// ---- opening ----
bool CBixParser::ConstructForRead()
{
    constexpr const char* M = "ConstructForRead";
    if (OpenFile("rb") != 0) {
        Fail(std::string("Opening file for reading failed. ") + CXclFile::ErrorText(m_File.LastError()), 1);
        return false;
    }
    if (m_File.Seek(0, 2) != 0) {
        Fail("Seeking to end of file.", 1);
        return false;
    }
    const long size = m_File.Tell();
    if (size < 0 || size > 0x7FFFFFFFL) {
        Fail("Seeking to end of file.", 1);
        return false;
    }
    if (m_File.Seek(0, 0) != 0) {
        Fail("Seeking to begin of file.", 1);
        return false;
    }
    m_MemSize = static_cast<std::uint32_t>(size);
    m_ReadLimit = m_MemSize;
    m_ReadPos = 0;
    m_FileLengthPos = 0;
    m_ErrorFieldPos = 0;
    if (m_MemSize == 0) {
        Fail("Reading file.", 1);
        return false;
    }
    m_pMem = static_cast<std::uint8_t*>(XclAllocDefault(m_MemSize));
    if (!m_pMem) {
        Fail("Out of memory.", 1);
        return false;
    }
    if (m_File.Read(m_pMem, m_MemSize) != m_MemSize) {
        Fail("Reading file.", 1);
        return false;
    }
    const std::uint8_t* tag;
    if (!ReadBytes(tag, 4, false) || std::memcmp(tag, "Dcl\0", 4) != 0) {
        Fail("File has got the wrong format, it does not start with the tag 'Dcl'.", 1);
        return false;
    }
    m_Crc = 0xFFFFFFFFu;
    const std::uint32_t start = m_ReadPos;
    std::uint16_t headerSize;
    if (!ReadShort(headerSize)) return false;
    if (headerSize < HEADER_SIZE) {
        Fail("Dcl header size too small.", 1);
        return false;
    }
    if (!ReadByte(m_FormatVersion)) return false;
    if (m_FormatVersion == 0 || m_FormatVersion > 2) {
        Fail("Unknown Dcl file format version.", 1);
        return false;
    }
    std::uint8_t errorField;
    if (!ReadByte(errorField)) return false;
    if (errorField != 0) {
        XclReportIntegrityError("Dcl file contains errors according to error field.", Place(M).c_str(), 1, errorField);
        if (!m_bIgnoreIntegrityErrors) return false;
    }
    const std::uint8_t* field;
    if (!ReadBytes(field, 8)) return false;  // xmlLanguage: text, zero byte and padding
    if (!ReadBytes(field, 10)) return false;
    {
        std::string version(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), 10));
        m_XmlLanguageVersion = 0;
        if (!version.empty() && version.size() < 10) {
            std::uint32_t v = 0;
            if (CParserController::TryStringToSclVersion(version.c_str(), v)) {
                m_XmlLanguageVersion = v;
            } else {
                CParserController::StringToSclVersion(version.c_str());  // reports
            }
        }
    }
    if (!ReadBytes(field, 13)) return false;  // library version text
    std::uint32_t fileLength, storedHeaderCrc;
    if (!ReadLong(fileLength) || !ReadLong(storedHeaderCrc, false)) return false;
    std::uint8_t encoding;
    if (!ReadByte(encoding)) return false;
    if (encoding == 0) {
        m_Encoding = 2;
    } else if (encoding == 1) {
        Fail("Character encoding format UTF-16 not supported.", 1);
        return false;
    } else {
        Fail("Character encoding format not supported.", 1, encoding, M, nullptr, 7);
    }
    std::uint8_t idSize;
    if (!ReadShort(m_FragmentCount) || !ReadByte(idSize)) return false;
    if (idSize != 2) return false;
    if (!ReadLong(m_FixedStringIdCount)) return false;
    if (m_FixedStringIdCount > 18380 && !m_bAcceptUnknownStringIds) {
        Fail("The Bix file to be read depends on data (fixed string ids) unknown to this Lib version. The Lib is too old "
             "to read the file.",
             1, m_FixedStringIdCount, M, nullptr, 3);
        return false;
    }
    if (!ReadLong(m_RegistryCount)) return false;
    const std::uint32_t consumed = m_ReadPos - start;
    if (consumed > headerSize) {
        Fail("Dcl file header unexpectedly large.", 1);
        return false;
    }
    if (!ReadBytes(field, headerSize - consumed)) return false;
    std::uint16_t count;
    if (!ReadShort(count)) return false;
    m_Namespaces.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t id;
        if (!ReadShort(id)) return false;
        m_Namespaces.push_back(id);
    }
    if (!ReadShort(count)) return false;
    m_WideElements.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint16_t id;
        if (!ReadShort(id)) return false;
        m_WideElements.insert(id);
    }
    if (!ReadStringTable(m_ReadLocalIds, 0, M)) {
        Fail("Reading local string table failed.", 1);
        return false;
    }
    if (!ReadRegisteredStringsTable(M)) {
        Fail("Reading registered string table failed.", 1);
        return false;
    }
    CNode* none = nullptr;
    const std::uint32_t firstFragment = m_ReadPos;
    if (!StartReadFragment(none)) return false;
    // The header checksum also covers the leading 14 bytes of every further fragment.
    {
        const std::uint32_t savedPos = m_ReadPos;
        const std::uint32_t savedLimit = m_ReadLimit;
        std::uint32_t pos = firstFragment;
        std::uint32_t length = savedLimit - firstFragment;
        for (std::uint32_t f = 2; f <= m_FragmentCount; ++f) {
            pos += length;
            m_ReadPos = pos;
            m_ReadLimit = m_MemSize;
            std::uint16_t hs;
            const std::uint8_t* rest;
            if (!BytesAvailable(6) || !ReadShort(hs) || !ReadLong(length) || hs < 6 || !BytesAvailable(hs - 6u) ||
                !ReadBytes(rest, hs - 6u) || length < hs || length > m_MemSize - pos) {
                m_ReadPos = savedPos;
                m_ReadLimit = savedLimit;
                Fail("Error reading file while calculating CRC.", 1);
                return false;
            }
        }
        m_ReadPos = savedPos;
        m_ReadLimit = savedLimit;
    }
    if (storedHeaderCrc != m_Crc) {
        XclReportIntegrityError("File header CRC does not match!", Place(M).c_str(), 1, m_Crc);
        if (!m_bIgnoreIntegrityErrors) return false;
    }
    return ReadFragmentStringTables();
}

bool CBixParser::ReadStringTable(std::vector<std::int32_t>& table, std::size_t startIndex, const char* method)
{
    std::uint32_t length;
    std::uint16_t count, parameters;
    std::uint8_t type;
    if (!ReadLong(length) || !ReadShort(count) || !ReadByte(type) || !ReadShort(parameters)) return false;
    if (type != 0) {
        Fail("Dcl file has unknown compression type.", 1, type, method);
        return false;
    }
    if (parameters != 0) {
        Fail("Dcl file has no compression but compression parameters.", 1, 0, method);
        return false;
    }
    if (length < 9 || static_cast<std::uint64_t>(count) > length - 9) {
        return false;  // every entry takes at least its zero byte
    }
    table.clear();
    if (startIndex + count > 0x10000) return false;  // local indices are 16-bit
    table.reserve(count);
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* text;
        std::uint32_t n;
        if (!ReadString(text, n)) return false;
        bytes += n + 1;
        table.push_back(conv ? conv->GetSclStringId(text) : 0);
    }
    return bytes == length - 9u;
}

bool CBixParser::ReadRegisteredStringsTable(const char* method)
{
    std::uint32_t length;
    std::uint16_t count, parameters;
    std::uint8_t type;
    if (!ReadLong(length) || !ReadShort(count) || !ReadByte(type) || !ReadShort(parameters)) return false;
    if (type != 0) {
        Fail("Dcl file has unknown compression type.", 1, type, method);
        return false;
    }
    if (parameters != 0) {
        Fail("Dcl file has no compression but compression parameters.", 1, 0, method);
        return false;
    }
    if (!BytesAvailable(2u * count)) {
        return false;
    }
    std::vector<std::uint16_t> ids(count);
    for (std::uint16_t& id : ids) {
        if (!ReadShort(id)) return false;
    }
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    std::uint64_t bytes = m_FormatVersion >= 2 ? 2ull * count : 0;
    for (std::uint16_t id : ids) {
        const char* text;
        std::uint32_t n;
        if (!ReadString(text, n)) return false;
        bytes += n + 1;
        if (!conv || !conv->RegisterStringId(id, text)) {
            Fail("String registration error while reading dcl file.", 2, id, method);
            return false;
        }
    }
    return length >= 9 && bytes == length - 9u;
}

// ---- fragments ----
bool CBixParser::StartReadFragment(CNode*& baseNode)
{
    constexpr const char* M = "StartReadFragment";
    ResetFragment();
    m_ReadLimit = m_MemSize;
    ++m_FragmentIndex;
    if (m_FragmentIndex > m_FragmentCount) {
        Fail("Trying to read fragment number above file's fragment count.", 1, m_FragmentIndex, M);
        return false;
    }
    const std::uint32_t start = m_ReadPos;
    std::uint16_t size;
    if (!ReadShort(size)) return false;
    if (size != FRAGMENT_HEADER_SIZE) {
        Fail("Dcl fragment header size unexpected.", 1, size, M);
        return false;
    }
    std::uint32_t length;
    if (!ReadLong(length)) return false;
    if (length < 13) {
        Fail("Dcl fragment size too small!", 1, length, M);
        return false;
    }
    if (length > m_MemSize - start) {
        Fail("Dcl fragment would exceed file length.", 1, length, M);
        return false;
    }
    m_ReadLimit = start + length;
    std::uint8_t style;
    if (!ReadLong(m_StoredFragmentCrc) || !ReadByte(style)) return false;
    if (style != 0) {
        Fail("Unknown Dcl fragment address style.", 1, style, M);
        return false;
    }
    std::uint16_t addressLength;
    if (!ReadShort(addressLength)) return false;
    if (addressLength != 0) {
        const std::uint8_t* address;
        if (!ReadBytes(address, addressLength)) return false;
        if (!baseNode) {
            Fail("Dcl fragment with address needs to report base address.", 1, 0, M);
            return false;
        }
        std::string text(reinterpret_cast<const char*>(address), strnlen(reinterpret_cast<const char*>(address), addressLength));
        CNode* doc = baseNode->GetDocument();
        baseNode = doc ? doc->FindNodeByPathText(text.c_str()) : nullptr;
    }
    std::uint8_t endMark;
    return ReadByte(endMark);
}

bool CBixParser::ReadFragmentStringTables()
{
    // The fragment checksum covers everything from here to the fragment's end:
    // it is taken over those bytes at once rather than value by value.
    m_Crc = XclCrc32Update(0xFFFFFFFFu, m_pMem + m_ReadPos, m_ReadLimit - m_ReadPos);
    m_bFragmentCrcDone = true;
    if (!ReadStringTable(m_ReadFragLocalIds, m_ReadLocalIds.size(), "ReadFragmentStringTables")) {
        Fail("Reading local string table of fragment failed.", 1, 0, "ReadFragmentStringTables");
        return false;
    }
    if (!ReadRegisteredStringsTable("ReadFragmentStringTables")) {
        Fail("Reading registered string table of fragment failed.", 1, 0, "ReadFragmentStringTables");
        return false;
    }
    return true;
}

tXclResult CBixParser::StartNextFragment(CNode*& node)
{
    if (m_FragmentIndex >= m_FragmentCount) {
        return XCL_END_OF_DATA;
    }
    m_ReadPos = m_ReadLimit;  // the next fragment starts where this one ends
    return StartReadFragment(node) && ReadFragmentStringTables() ? 0 : 2;
}

tXclResult CBixParser::StopReadingFragment()
{
    if (m_Crc != m_StoredFragmentCrc) {
        XclReportIntegrityError("Fragment CRC does not match!", Place("StopReadingFragment").c_str(), 1, m_Crc);
        return m_bIgnoreIntegrityErrors ? 0 : 1;
    }
    return 0;
}

// ---- elements ----
tXclResult CBixParser::GetNextTag(std::uint16_t& nameId, std::uint32_t& event, tNodeCapacity& counts, CNode* parent)
{
    constexpr const char* M = "GetNextTag";
    event = PE_OPEN_TAG;
    // Each level of the file is read by a recursive call of the controller:
    // a file nesting deeper than any document may is refused at that level.
    if (parent && ParentLevel(parent) >= kMaxDocumentDepth) {
        if (!BytesAvailable(1)) return XCL_END_OF_DATA;
        return Fail("Dcl file nests elements deeper than " + std::to_string(kMaxDocumentDepth) + " levels.", 2,
                    kMaxDocumentDepth, M, parent);
    }
    if (!parent || parent->AcceptsAnyContent()) {
        if (!BytesAvailable(2)) return XCL_END_OF_DATA;
        if (!ReadShort(nameId)) return 2;
        if (nameId == 0) {
            // An element whose name has no built-in id, written by name.
            if (tXclResult r = ReadChildByName(nameId, parent); r != 0) return r;
        } else if (nameId > 1269) {
            return Fail("Invalid root name id read from Dcl file.", 2, nameId, M);
        }
    } else {
        if (!BytesAvailable(1)) return XCL_END_OF_DATA;
        std::uint8_t index;
        if (!ReadByte(index)) return 2;
        if (index == 0) {
            if (tXclResult r = ReadChildByName(nameId, parent); r != 0) return r;
        } else {
            nameId = parent->GetChildNameId(static_cast<std::int8_t>(index));
            if (nameId == 0) {
                return Fail("Invalid child index read from Dcl file.", 2, index, M);
            }
        }
    }
    std::uint8_t b;
    if (!ReadByte(b)) return 2;
    m_bContentPending = (b & 0x80) != 0;
    int attributes = b & 0x7F;
    if (parent && parent->IsKindOf(XCL_CLASS_DOCUMENT)) {
        attributes += GetNamespaceAttributeCount();
    }
    std::uint8_t c0;
    if (!ReadByte(c0)) return 2;
    int children = c0;
    if (c0 >= 0x80) {
        std::uint8_t c1;
        if (!ReadByte(c1)) return 2;
        children = (c0 & 0x7F) * 256 + c1;
    }
    counts.attributes = static_cast<std::int16_t>(attributes > 0x7FFF ? 0x7FFF : attributes);
    counts.children = m_bContentPending ? 1 : 0;
    counts.moreChildren = static_cast<std::int16_t>(children);
    return 0;
}

tXclResult CBixParser::ReadChildByName(std::uint16_t& nameId, const CNode* parent)
{
    // A child written by name: faulty data, read only when integrity errors
    // are ignored, and only under a built-in name (an unknown name must not
    // register a new id).
    m_ErrorFlags |= 2;
    if (!m_bIgnoreIntegrityErrors) {
        return Fail("Dcl file contains invalid child.", 2, 0, "GetNextTag", parent);
    }
    const char* text;
    std::uint32_t n;
    if (!ReadString(text, n)) return 2;
    nameId = CNameIdConverter::GetFixedNameId(text);
    if (nameId == 0 || nameId > 1269) {
        return Fail("Invalid name id for faulty node read from Dcl file.", 2, 0, "GetNextTag");
    }
    return 0;
}

unsigned CBixParser::ParentLevel(const CNode* parent)
{
    // The parents of consecutive calls lie on one path from the top: a parent
    // met before, or a child of the last one, needs no walk up the tree.
    for (std::size_t k = m_LevelPath.size(); k-- > 0;) {
        if (m_LevelPath[k].first == parent) {
            m_LevelPath.resize(k + 1);
            return m_LevelPath[k].second;
        }
    }
    unsigned level;
    if (!m_LevelPath.empty() && parent->GetParent() == m_LevelPath.back().first) {
        level = m_LevelPath.back().second + 1;
    } else {
        m_LevelPath.clear();
        level = parent->GetElementLevel();
    }
    m_LevelPath.emplace_back(parent, level);
    return level;
}

tXclResult CBixParser::GetAttributes(CNode* node, int count)
{
    if (!node) {
        return 1;
    }
    const bool underDocument = node->GetParent() && node->GetParent()->IsKindOf(XCL_CLASS_DOCUMENT);
    if (underDocument) {
        count -= GetNamespaceAttributeCount();
    }
    const bool wide = m_WideElements.count(node->GetNameId()) != 0;
    int read = 0;
    while (read < count) {
        std::uint8_t byte;
        if (!ReadByte(byte)) {
            Fail("Tried to read beyond end of file fragment (file name '" + m_FileName + "').", 1, 0, "GetAttributes");
            return 2;
        }
        const std::uint8_t indices[2] = {static_cast<std::uint8_t>(wide ? byte : (byte & 0x0F)),
                                         static_cast<std::uint8_t>(byte >> 4)};
        for (int j = 0; j < (wide ? 1 : 2) && read < count; ++j) {
            std::uint16_t nameId = 0;
            tVariant value;
            tXclResult r = ReadSingleAttribute(nameId, value, indices[j], node);
            if (r != 0) return r;
            r = node->SetAttributeValue(nameId, value, false, true);
            if (r != 0) return r;
            ++read;
        }
    }
    if (underDocument) {
        return AddNamespaceDeclarations(node);
    }
    return 0;
}

tXclResult CBixParser::ReadSingleAttribute(std::uint16_t& nameId, tVariant& value, std::uint8_t index, CNode* node)
{
    constexpr const char* M = "ReadSingleAttribute";
    if (!node) {
        return 1;
    }
    std::uint32_t type;
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    if (index == 0) {
        m_ErrorFlags |= 1;
        if (!m_bIgnoreIntegrityErrors) {
            return Fail("Attribute not allowed according to schema data.", 2, 0, M, node, 3);
        }
        const char* text;
        std::uint32_t n;
        std::uint8_t code;
        if (!ReadString(text, n) || !ReadByte(code)) return 2;
        nameId = names ? names->GetNewNameId(text) : 0;
        if (nameId == 0) {
            return Fail("Invalid attribute index read from Dcl file.", 2, 0, M);
        }
        type = code;
    } else {
        nameId = node->GetAttributeNameId(static_cast<std::int8_t>(index));
        if (nameId == 0) {
            return Fail("Invalid attribute index read from Dcl file.", 2, index, M);
        }
        type = node->GetAttributeType(nameId);
    }
    tXclResult r = ReadSimpleType(type, value);
    if (r != 0) {
        const char* name = names ? names->GetNameFromNameId(nameId) : nullptr;
        Fail(std::string("Could not parse data of attribute '") + (name ? name : "(name unknown)") + "'.", r, nameId, M,
             nullptr, 3);
    }
    return r;
}

tXclResult CBixParser::ReadSimpleType(std::uint32_t type, tVariant& value)
{
    switch (type) {
    case VT_COMPRESSED_PATH:
    case VT_DA_REF: {
        std::uint8_t length;
        if (!ReadByte(length)) return 2;
        if (length == 0xFF) {
            const char* text;
            std::uint32_t n;
            if (!ReadString(text, n)) return 2;
            if (!value.SetSclString(text, n)) {
                XclReportError("Can't allocate memory for tCompressedPath!", Place("ReadSimpleType").c_str(), 2);
                return 2;
            }
            return 0;
        }
        const std::uint8_t* bytes;
        if (!ReadBytes(bytes, length)) return 2;
        if (!value.SetBinary(type, bytes, length)) {
            XclReportError("Can't allocate memory for tCompressedPath!", Place("ReadSimpleType").c_str(), 2);
            return 2;
        }
        return 0;
    }
    case VT_SCL_STRING: {
        const char* text;
        std::uint32_t n;
        if (!ReadString(text, n)) return 2;
        return value.SetSclString(text, n) ? 0 : 2;
    }
    case VT_SCL_VERSION:
    case VT_INT32:
    case VT_UINT32:
    case VT_EXTENDED_VERSION:
    case VT_REAL32: {
        std::uint32_t w;
        if (!ReadLong(w)) return 2;
        value.SetInline(type, w);
        return 0;
    }
    case VT_TEXT_REF: {
        std::uint16_t lo, hi;
        if (!ReadShort(lo) || !ReadShort(hi)) return 2;
        value.SetInline(type, lo | (std::uint32_t(hi) << 16));
        return 0;
    }
    case VT_INT8:
    case VT_UINT8:
    case VT_BOOL: {
        std::uint8_t b;
        if (!ReadByte(b)) return 2;
        value.SetInline(type, type == VT_BOOL ? (b == 0xFF ? 1u : 0u) : b);
        return 0;
    }
    case VT_INT16:
    case VT_UINT16: {
        std::uint16_t s;
        if (!ReadShort(s)) return 2;
        value.SetInline(type, s);
        return 0;
    }
    case VT_DECIMAL:
        if (m_XmlLanguageVersion < 10100) {
            // Written as a truncated 32-bit integer in documents of older language versions.
            std::uint32_t w;
            if (!ReadLong(w)) return 2;
            value = tVariant(static_cast<double>(static_cast<std::int32_t>(w)), VT_DECIMAL);
            return value.GetType() == VT_DECIMAL ? 0 : 2;
        }
        [[fallthrough]];
    case VT_INT64:
    case VT_UINT64:
    case VT_DOUBLE:
    case VT_UTC_TIME: {
        std::uint64_t v;
        if (!ReadLongLong(v)) return 2;
        return value.SetInt64Cell(type, v) ? 0 : 2;
    }
    case VT_BLOB:
    case VT_BIN_DATA: {
        std::uint32_t length;
        const std::uint8_t* bytes;
        if (!ReadLong(length) || !ReadBytes(bytes, length)) return 2;
        if (!value.SetBinary(type, bytes, length)) {
            XclReportError("Can't allocate memory for tCompressedPath!", Place("ReadSimpleType").c_str(), 2);
            return 2;
        }
        return 0;
    }
    default: {
        std::uint16_t v;
        if (!ReadShort(v)) return 2;
        CStringIdConverter* conv = CStringIdConverter::GetInstance();
        std::int32_t id;
        if (v <= m_RegistryCount) {
            id = conv ? conv->GetLocalStringId(v) : v;
        } else {
            const std::int64_t index = m_FormatVersion >= 2 ? 65535 - static_cast<std::int64_t>(v)
                                                            : static_cast<std::int64_t>(v) - (m_RegistryCount + 1);
            if (index < 0) return 2;
            const std::size_t k = static_cast<std::size_t>(index);
            if (k < m_ReadLocalIds.size()) {
                id = m_ReadLocalIds[k];
            } else if (k - m_ReadLocalIds.size() < m_ReadFragLocalIds.size()) {
                id = m_ReadFragLocalIds[k - m_ReadLocalIds.size()];
            } else {
                return 2;
            }
        }
        value.SetInline(VT_STRING_ID, static_cast<std::uint32_t>(id));
        return 0;
    }
    }
}

tXclResult CBixParser::GetContent(CNode* node)
{
    if (!m_bContentPending) {
        return XCL_END_OF_DATA;
    }
    std::uint8_t type = 0;
    tVariant value;
    if (!node || !ReadByte(type) || ReadSimpleType(type, value) != 0) {
        return Fail("Could not parse the content data of element '" + (node ? node->GetElementNameString() : std::string()) +
                        "'.",
                    2, type, "GetContent", node);
    }
    m_bContentPending = false;
    CNode* content = node->GetChildByClassId(XCL_CLASS_CONTENT, 0);
    if (!content) {
        content = node->CreateSpecialClassChild(XCL_CLASS_CONTENT, -1, 0, true);
        if (!content) return 2;
    }
    if (m_XmlLanguageVersion < 10100 && node->GetSimpleContentType() == VT_DECIMAL && value.GetType() == VT_INT32) {
        value = tVariant(static_cast<double>(*value.GetInt32()), VT_DECIMAL);
    }
    return static_cast<CDataLeaf*>(content)->CDataLeaf::SetValue(value);
}

tXclResult CBixParser::AddNamespaceDeclarations(CNode* root)
{
    tXclResult r = root->SetAttribute(3, CParserController::XSI_NAMESPACE_URI, true);
    if (r != 0) return r;
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    for (std::uint16_t id : m_Namespaces) {
        const char* prefix = names ? names->GetNameFromNameId(id) : nullptr;
        if (!prefix) continue;
        std::uint16_t attr = names->GetNewNameId((std::string("xmlns:") + prefix).c_str());
        if (attr == 0) continue;
        if ((r = root->SetAttribute(attr, CParserController::GetNamespaceUri(prefix), true)) != 0) return r;
    }
    if ((r = root->SetAttribute(985, CParserController::XSD_NAMESPACE_URI, true)) != 0) return r;
    return root->SetAttribute(2, CParserController::SCL_NAMESPACE_URI, true);
}

namespace {
// The prefixes of the names in the subtree, in document order, each once.
void CollectPrefixes(const CNode& node, const CNameIdConverter& names, std::vector<std::string>& prefixes)
{
    const auto add = [&](std::uint16_t nameId) {
        const char* name = names.GetNameFromNameId(nameId);
        const char* colon = name != nullptr ? std::strchr(name, ':') : nullptr;
        if (colon == nullptr) return;
        std::string prefix(name, static_cast<std::size_t>(colon - name));
        if (prefix == "xmlns" || prefix == "xml") return;
        if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(prefix);
    };
    if (node.IsSpecialNode()) return;  // text, remarks: no names
    add(node.GetNameId());
    for (int i = 0; i < node.GetAttributeCount(); ++i) add(node.GetAttributeAt(i)->nameId);
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (const CNode* child = node.GetChild(i)) CollectPrefixes(*child, names, prefixes);
}
}  // namespace

tXclResult CBixParser::DeclareUsedNamespaces(CNode* root)
{
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    if (root == nullptr || names == nullptr) return 0;
    std::vector<std::string> prefixes;
    CollectPrefixes(*root, *names, prefixes);
    for (const std::string& prefix : prefixes) {
        const char* uri = CParserController::GetNamespaceUri(prefix.c_str());
        if (uri == nullptr || *uri == '\0') continue;  // a prefix without a known namespace
        const std::uint16_t attr = names->GetNewNameId(("xmlns:" + prefix).c_str());
        if (attr == 0 || root->HasAttribute(attr)) continue;
        if (const tXclResult r = root->SetAttribute(attr, uri, true); r != 0) return r;
    }
    return 0;
}

}  // namespace Orvanta::Korvelan::Scl
