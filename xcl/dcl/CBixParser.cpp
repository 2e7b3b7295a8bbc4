// CBixParser: construction, opening, closing and the CRC-32 of the Dcl form.
#include "CBixParser.h"

#include "CNode.h"
#include "XclCrc32.h"

namespace Orvanta::Korvelan::Scl {

CBixParser::CBixParser(bool writeMode, std::uint32_t encoding, bool ignoreIntegrityErrors)
    : CParserBase(encoding, writeMode), m_bIgnoreIntegrityErrors(ignoreIntegrityErrors)
{
    Reset();
}

CBixParser::~CBixParser() { FinishFile(); }

void CBixParser::NextCrc(const std::uint8_t* data, std::size_t n)
{
    if (!m_bFragmentCrcDone) {
        m_Crc = XclCrc32Update(m_Crc, data, n);
    }
}

void CBixParser::Reset()
{
    m_ErrorFlags = 0;
    m_FragmentCount = 0;
    m_FragmentIndex = 0;
    m_FixedStringIdCount = 0;
    m_RegistryCount = 0;
    m_bContentPending = false;
    if (m_pMem) {
        XclFree(m_pMem);
        m_pMem = nullptr;
    }
    m_MemSize = 0;
    m_ReadLimit = 0;
    m_ReadPos = 0;
    m_FileLengthPos = 0;
    m_FragmentCountPos = 0;
    m_ErrorFieldPos = 0;
    m_FragmentStart = 0;
    m_bHeaderComplete = false;
    m_Out.clear();
    m_WrittenToFile = 0;
    m_Head.clear();
    m_FragmentStarts.clear();
    m_FragmentHeads.clear();
    m_bElementWriteFailed = false;
    m_bElementWriteFailureReported = false;
    m_TruncatedDecimals = tLostDecimals();
    m_ClampedDecimals = tLostDecimals();
    m_pValueNode = nullptr;
    m_ValueAttribute = 0;
    ResetFragment();
}

void CBixParser::ResetFragment()
{
    m_FragLocalIndexById.clear();
    m_FragLocalTable.clear();
    m_ReadFragLocalIds.clear();
    m_bFragmentCrcDone = false;
    m_LevelPath.clear();
    m_FragRegisteredIndexById.clear();
    m_FragRegisteredTable.clear();
    m_FragmentStart = 0;
}

tXclResult CBixParser::ConstructForFile(const std::string& fileName, CNode* node)
{
    Reset();
    m_FileName = fileName;
    if (fileName.empty()) {
        XclReportError("FileName is empty.", "Orvanta::Korvelan::Scl::CBixParser::ConstructForFile", 1, node);
        return 1;
    }
    const bool ok = m_bWriteMode ? ConstructForWrite(node) : ConstructForRead();
    return ok ? 0 : 2;
}

tXclResult CBixParser::Destruct() { return FinishFile(); }

bool CBixParser::CheckDepth(const CNode* node, const char* method) const
{
    return !node || node->CheckWritableDepth(("Orvanta::Korvelan::Scl::CBixParser::" + std::string(method)).c_str());
}

tXclResult CBixParser::SetPos(std::uint32_t position)
{
    if (position > m_MemSize) {
        XclReportError("Position behind file end (length).", "Orvanta::Korvelan::Scl::CBixParser::SetPos", 1);
        return 1;
    }
    m_ReadPos = position;
    return 0;
}

std::uint32_t CBixParser::GetFileSize()
{
    if (!m_bWriteMode) {
        return m_MemSize;
    }
    if (!m_File.IsOpen()) {
        XclReportError("Cannot determine file size.", "Orvanta::Korvelan::Scl::CBixParser::GetFileSize", 1);
        return 0;
    }
    return GetPos();
}

tXclResult CBixParser::FinishFile()
{
    if (m_FileName.empty()) {
        return 0;
    }
    tXclResult a = FlushFileInternal();
    if (m_ErrorFlags != 0 && !m_bIgnoreIntegrityErrors) {
        XclReportError("Dcl file operation included faulty data.", "Orvanta::Korvelan::Scl::CBixParser::FinishFile", 1);
        a = 1;
    }
    if (m_File.IsOpen() && m_File.Close() != 0) {
        XclReportError("Closing file.", "Orvanta::Korvelan::Scl::CBixParser::FinishFile", 2);
        a = 1;
    }
    Reset();
    m_LocalIndexById.clear();
    m_LocalTable.clear();
    m_ReadLocalIds.clear();
    m_RegisteredIndexById.clear();
    m_RegisteredTable.clear();
    m_FileName.clear();
    return a;
}

}  // namespace Orvanta::Korvelan::Scl
