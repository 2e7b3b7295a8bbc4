#include "CTextRc.h"

#include <cstdio>
#include <new>

#include "CNode.h"
#include "CUnicodeConverter.h"
#include "CXclFile.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr std::uint32_t CLASS_TEXTPOOL = 560;
constexpr std::uint32_t CLASS_RECORD_LIST = 561;
constexpr std::uint32_t CLASS_RECORD = 562;
constexpr std::uint16_t ATTR_TEXTPOOL_VERSION = 858;
constexpr std::uint16_t ATTR_SID = 859;
constexpr std::uint16_t ATTR_TID = 860;
constexpr std::uint16_t ATTR_TEXT = 486;
constexpr std::uint16_t ATTR_SHORT_TEXT = 919;
const std::u16string g_emptyWide;

int PoolIndex(int pool) { return pool == 0 ? 0 : 1; }
}  // namespace

CTextRc* CTextRc::GetInstance()
{
    static CTextRc* instance = nullptr;
    if (!instance) {
        void* mem = XclAllocDefault(sizeof(CTextRc));
        if (!mem) {
            XclReportError("Can't allocate memory for CTextRc!", "Orvanta::Korvelan::Scl::CTextRc::GetInstance", 2);
            return nullptr;
        }
        instance = new (mem) CTextRc();
    }
    return instance;
}

tXclResult CTextRc::LoadTextPoolFile(const std::string& fileName, int pool, std::uint32_t kind)
{
    if (!CXclFile::Exists(fileName.c_str())) {
        return 2;
    }
    m_ActivePool = static_cast<std::uint8_t>(PoolIndex(pool));
    m_Sid = 0;  // a record outside any record list of this file is invalid
    m_Tid = 0;
    ClearPool(pool);
    CThinParserController* controller = nullptr;
    try {
        controller = new CThinParserController(this, false, kind, 2, false);
    } catch (const std::bad_alloc&) {
        XclReportError("Can't allocate memory for CThinParserController!", "Orvanta::Korvelan::Scl::CTextRc::LoadTextPoolFile", 2);
        return 2;
    }
    tXclResult r = controller->ReadFile(fileName);
    delete controller;
    return r;
}

tXclResult CTextRc::ProcessNode(CNode* node)
{
    if (!node) {
        return 2;
    }
    const std::uint32_t cls = node->GetClassId();
    if (cls == CLASS_TEXTPOOL) {
        m_TextpoolVersion = *node->GetAttribute(ATTR_TEXTPOOL_VERSION).GetSclVersion();
    } else if (cls == CLASS_RECORD_LIST) {
        m_Sid = *node->GetAttribute(ATTR_SID).GetUint16();
    } else if (cls == CLASS_RECORD) {
        m_Tid = *node->GetAttribute(ATTR_TID).GetUint16();
        if (m_Sid == 0 || m_Tid == 0) {
            XclReportError("invalid TextRef (sid or nr)", "Orvanta::Korvelan::Scl::CTextRc::ProcessNode", 2, node);
            return 2;
        }
        tTextRef key;
        key.sid = static_cast<std::int16_t>(m_Sid);
        key.nr = m_Tid;
        tTextEntry& entry = m_Texts[m_ActivePool][key];
        entry.text = node->GetAttribute(ATTR_TEXT).GetSclString();
        entry.wide.clear();
        entry.wide.reserve(2 * entry.text.size());
        entry.wideValid = false;
        if (node->HasAttribute(ATTR_SHORT_TEXT)) {
            m_ShortTexts[m_ActivePool][key] = node->GetAttribute(ATTR_SHORT_TEXT).GetSclString();
        }
    }
    return 0;
}

std::string CTextRc::GetText(tTextRef ref, int pool) const
{
    auto& m = m_Texts[PoolIndex(pool)];
    auto it = m.find(ref);
    return it == m.end() ? std::string() : it->second.text;
}

std::string CTextRc::GetShortText(tTextRef ref, int pool) const
{
    auto& m = m_ShortTexts[PoolIndex(pool)];
    auto it = m.find(ref);
    return it == m.end() ? std::string() : it->second;
}

bool CTextRc::HasText(tTextRef ref, int pool) const { return m_Texts[PoolIndex(pool)].count(ref) != 0; }
bool CTextRc::HasShortText(tTextRef ref, int pool) const { return m_ShortTexts[PoolIndex(pool)].count(ref) != 0; }

const std::u16string& CTextRc::GetTextW(tTextRef ref, int pool)
{
    auto& m = m_Texts[PoolIndex(pool)];
    auto it = m.find(ref);
    if (it == m.end()) {
        return g_emptyWide;
    }
    if (!it->second.wideValid) {
        if (CUnicodeConverter::Utf8ToUtf16(it->second.text, it->second.wide) != 0) {
            it->second.wide.clear();
            return g_emptyWide;
        }
        it->second.wideValid = true;
    }
    return it->second.wide;
}

void CTextRc::ClearPool(int pool) { m_Texts[PoolIndex(pool)].clear(); }
bool CTextRc::IsPoolLoaded(int pool) const { return !m_Texts[PoolIndex(pool)].empty(); }

bool CTextRc::TryParseTextRef(const char* text, tTextRef& ref)
{
    if (!text) {
        return false;
    }
    int sid = 0, nr = 0;
    char rest[2];
    if (std::sscanf(text, "Txt%d_%d%1s", &sid, &nr, rest) != 2) {
        return false;
    }
    ref.sid = static_cast<std::int16_t>(sid);
    ref.nr = static_cast<std::uint16_t>(nr);
    return true;
}

tTextRef CTextRc::GetTextRefbyString(const char* text)
{
    tTextRef ref;
    if (!TryParseTextRef(text, ref)) {
        XclReportError(std::string("Could not parse text ref '") + (text ? text : "") + "'.",
                       "Orvanta::Korvelan::Scl::CTextRc::GetTextRefbyString", 1);
        return tTextRef();
    }
    return ref;
}

std::string CTextRc::TextRefToString(tTextRef ref)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "Txt%d_%u", static_cast<int>(ref.sid), static_cast<unsigned>(ref.nr));
    return buf;
}

}  // namespace Orvanta::Korvelan::Scl
