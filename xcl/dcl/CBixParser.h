// Binary Dcl implementation of the parser interface, writer and reader.
//
// The writer creates the file, writes the header, the namespace and
// wide-attribute lists and the main string tables, opens the first fragment
// and writes the elements handed to it; FlushFile patches the error field, the
// file length and the checksums so that the file is complete after each flush.
// The reader loads the whole file into memory, checks the header, the lists,
// the main string tables and the header checksum before the first element, and
// reads every value through a bounded cursor limited to the current fragment.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CParserBase.h"
#include "tVariant.h"

namespace Orvanta::Korvelan::Scl {

class CBixParser : public CParserBase {
public:
    static constexpr const char* LIBRARY_VERSION_TEXT = "01.10.00.017";
    static constexpr std::uint16_t HEADER_SIZE = 55;
    static constexpr std::uint16_t FRAGMENT_HEADER_SIZE = 14;

    CBixParser(bool writeMode, std::uint32_t encoding, bool ignoreIntegrityErrors);
    ~CBixParser() override;

    tXclResult ConstructForFile(const std::string& fileName, CNode* node) override;
    tXclResult Destruct() override;
    tXclResult GetContent(CNode* node) override;
    const char* GetRemarkOrCDataValue() override { return nullptr; }
    tXclResult GetNextTag(std::uint16_t& nameId, std::uint32_t& event, tNodeCapacity& counts, CNode* parent) override;
    tXclResult GetAttributes(CNode* node, int count) override;
    tXclResult SetEncoding(std::uint32_t code) override { return code == 2 ? (m_Encoding = 2, 0u) : 1u; }
    tXclResult SetPos(std::uint32_t position) override;
    tXclResult WriteContent(CNode*) override { return 0; }
    tXclResult WriteTag(CNode* node, int depth, bool open, bool empty) override;
    tXclResult StartNextFragment(CNode*& node) override;
    tXclResult StopReadingFragment() override;
    tXclResult FlushFile() override;
    tXclResult StartAppend(CNode* node) override;
    tXclResult StopAppend() override;
    std::uint32_t GetFileSize() override;

    // After a Dcl file was read: declares on the root element every namespace
    // prefix that an element or attribute name of the tree uses and the root
    // does not declare yet (xmlns:p with the prefix's URI), so that the XML
    // written from the tree is namespace-well-formed. A declaration that sat
    // on an inner element is not kept by the Dcl form. 0, or the result of a
    // failed SetAttribute.
    static tXclResult DeclareUsedNamespaces(CNode* root);

    std::uint8_t GetErrorFlags() const { return m_ErrorFlags; }
    std::uint32_t GetXmlLanguageVersion() const { return m_XmlLanguageVersion; }

private:
    using tIndexById = std::map<std::int32_t, std::uint16_t>;
    using tIdByIndex = std::map<std::uint16_t, std::int32_t>;

    // ---- writing ----
    bool ConstructForWrite(CNode* node);
    bool FillStringMaps(CNode* node);
    bool FillStringMapsRecursive(bool mainTarget, const CNode* node);
    bool AddStringToMaps(bool mainTarget, std::int32_t id);
    bool IsReservedPattern(std::int32_t fileId);
    bool CheckCompressedPath(const tBinDataVarLength* path);
    bool WriteStringTable(const tIdByIndex& table, bool registered);
    bool StartWriteFragment(CNode* node, bool withoutMaps);
    bool StopWritingFragment();
    tXclResult WriteAttribs(CNode* node);
    tXclResult WriteChildCount(CNode* node);
    tXclResult WriteSimpleType(std::uint32_t declared, tVariant& value);
    tXclResult FlushFileInternal();
    std::int32_t DecimalToInt32(double d);
    void ReportLostDecimals();
    bool CheckDepth(const CNode* node, const char* method) const;
    bool CalcFileCrc();
    bool CrcSkip(std::uint32_t n);
    tXclResult FinishFile();
    void Reset();
    void ResetFragment();
    const char* GetStringText(std::int32_t fileId);
    bool WriteByte(std::uint8_t v, bool crc = true);
    bool WriteShort(std::uint16_t v, bool crc = true);
    bool WriteLong(std::uint32_t v, bool crc = true);
    bool WriteLongLong(std::uint64_t v, bool crc = true);
    bool WriteString(const char* text);
    bool WriteString(const char* text, std::size_t width);
    bool WriteBytes(const std::uint8_t* data, std::size_t n);
    bool Flush();
    bool PatchByte(std::uint32_t position, std::uint8_t v);
    bool PatchShort(std::uint32_t position, std::uint16_t v);
    bool PatchLong(std::uint32_t position, std::uint32_t v);
    bool PatchBytes(std::uint32_t position, const std::uint8_t* data, std::size_t n);
    void NextCrc(const std::uint8_t* data, std::size_t n);
    std::uint32_t GetPos() const;

    // ---- reading ----
    bool ConstructForRead();
    bool StartReadFragment(CNode*& baseNode);
    bool ReadFragmentStringTables();
    bool ReadStringTable(std::vector<std::int32_t>& table, std::size_t startIndex, const char* method);
    unsigned ParentLevel(const CNode* parent);
    tXclResult ReadChildByName(std::uint16_t& nameId, const CNode* parent);
    bool ReadRegisteredStringsTable(const char* method);
    tXclResult ReadSingleAttribute(std::uint16_t& nameId, tVariant& value, std::uint8_t index, CNode* node);
    tXclResult ReadSimpleType(std::uint32_t type, tVariant& value);
    tXclResult AddNamespaceDeclarations(CNode* root);
    int GetNamespaceAttributeCount() const { return static_cast<int>(m_Namespaces.size()) + 3; }
    bool ReadByte(std::uint8_t& out, bool crc = true)
    {
        if (m_bWriteMode) {
            return ReadByteInWriteMode();
        }
        if (!BytesAvailable(1)) {
            return false;
        }
        out = m_pMem[m_ReadPos++];
        if (crc) NextCrc(&out, 1);
        return true;
    }
    bool ReadByteInWriteMode();
    bool ReadShort(std::uint16_t& out, bool crc = true);
    bool ReadLong(std::uint32_t& out, bool crc = true);
    bool ReadLongLong(std::uint64_t& out, bool crc = true);
    bool ReadString(const char*& text, std::uint32_t& length, bool crc = true);
    bool ReadBytes(const std::uint8_t*& block, std::uint32_t n, bool crc = true);
    bool BytesAvailable(std::uint32_t n) const { return m_ReadPos <= m_ReadLimit && m_ReadLimit - m_ReadPos >= n; }
    tXclResult Fail(const std::string& message, tXclResult code, std::int64_t additional = 0,
                    const char* method = "ConstructForRead", const CNode* location = nullptr, std::uint32_t pass = 1);

    bool m_bIgnoreIntegrityErrors;
    std::uint8_t m_RegisteredIdSize = 2;
    std::uint8_t m_FormatVersion = 2;
    std::uint8_t m_ErrorFlags = 0;
    std::uint16_t m_FragmentCount = 0;
    std::uint16_t m_FragmentIndex = 0;
    std::uint32_t m_XmlLanguageVersion = 0;
    bool m_bContentPending = false;
    std::uint32_t m_Crc = 0xFFFFFFFFu;
    std::uint32_t m_StoredFragmentCrc = 0;
    std::uint32_t m_FixedStringIdCount = 0;
    std::uint32_t m_RegistryCount = 0;
    tIndexById m_LocalIndexById;
    tIdByIndex m_LocalTable;
    tIndexById m_RegisteredIndexById;
    tIdByIndex m_RegisteredTable;
    tIndexById m_FragLocalIndexById;
    tIdByIndex m_FragLocalTable;
    tIndexById m_FragRegisteredIndexById;
    tIdByIndex m_FragRegisteredTable;
    std::set<std::uint16_t> m_WideElements;
    std::vector<std::uint16_t> m_Namespaces;
    std::uint8_t* m_pMem = nullptr;
    std::uint32_t m_MemSize = 0;
    std::uint32_t m_ReadLimit = 0;
    std::uint32_t m_ReadPos = 0;
    std::uint32_t m_FileLengthPos = 0;
    std::uint32_t m_FragmentCountPos = 0;
    std::uint32_t m_FragmentStart = 0;
    std::uint32_t m_ErrorFieldPos = 0;
    std::uint32_t m_HeaderStart = 0;
    bool m_bHeaderComplete = false;
    // Writing: bytes not yet handed to the file (m_Out, starting at file offset
    // m_WrittenToFile), a copy of the file start up to the end of the main string
    // tables and the 14 leading bytes of every fragment; the header checksum is
    // computed from these copies, so the file is never read back.
    std::vector<std::uint8_t> m_Out;
    std::uint32_t m_WrittenToFile = 0;
    std::vector<std::uint8_t> m_Head;
    std::vector<std::uint32_t> m_FragmentStarts;
    std::vector<std::array<std::uint8_t, 14>> m_FragmentHeads;
    // Reading: the string ids of the main and the fragment's local tables by
    // local index (the fragment's entries follow the main ones), the fragment
    // checksum computed over the whole fragment body at once, and the element
    // levels of the nodes on the path to the current parent.
    std::vector<std::int32_t> m_ReadLocalIds;
    std::vector<std::int32_t> m_ReadFragLocalIds;
    bool m_bFragmentCrcDone = false;
    std::vector<std::pair<const CNode*, unsigned>> m_LevelPath;
    // Writing: an element record was cut short by a failed write.
    bool m_bElementWriteFailed = false;
    bool m_bElementWriteFailureReported = false;
    // Writing, language versions below V01.01.00: decimals whose fraction was
    // lost and decimals clamped to 32 bits, each reported once per flush that
    // found new ones, with the place and value of the first.
    struct tLostDecimals {
        std::uint32_t count = 0;
        std::uint32_t reported = 0;
        std::string first;
    };
    tLostDecimals m_TruncatedDecimals;
    tLostDecimals m_ClampedDecimals;
    const CNode* m_pValueNode = nullptr;  // element of the value being written
    std::uint16_t m_ValueAttribute = 0;   // its attribute, 0 for content
};

}  // namespace Orvanta::Korvelan::Scl
