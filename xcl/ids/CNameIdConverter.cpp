#include "CNameIdConverter.h"

#include <cstring>

#include "XclBuiltinTables.h"
#include "XclError.h"

namespace Orvanta::Korvelan::Scl {

namespace {
CNameIdConverter* g_nameIdConverter = nullptr;

int CompareBytes(const char* a, const char* b)
{
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}
}  // namespace

CNameIdConverter* CNameIdConverter::GetInstance()
{
    if (!g_nameIdConverter) {
        void* mem = XclAlloc(sizeof(CNameIdConverter), XCL_CONSUMER_DCLLIB_STRING, XCL_POOL_NODELETE);
        if (!mem) {
            XclReportError("Can't allocate memory for CNameIdConverter!",
                           "Orvanta::Korvelan::Scl::CNameIdConverter::GetInstance", 2);
            return nullptr;
        }
        g_nameIdConverter = new (mem) CNameIdConverter();
        g_nameIdConverter->m_allNames.reserve(4096);
        for (std::uint16_t id = 1; id <= XCL_LAST_BUILTIN_NAME_ID; ++id) {
            g_nameIdConverter->m_allNames.emplace(g_XclNameTable[id], id);
        }
    }
    return g_nameIdConverter;
}

void CNameIdConverter::DeleteInstance()
{
    if (g_nameIdConverter) {
        g_nameIdConverter->~CNameIdConverter();
        XclFree(g_nameIdConverter);
        g_nameIdConverter = nullptr;
    }
}

CNameIdConverter::~CNameIdConverter()
{
    for (char* s : m_dynamicNames) {
        XclFree(s);
    }
}

const char* CNameIdConverter::GetNameFromNameId(std::uint16_t nameId) const
{
    if (nameId == 0) {
        return nullptr;
    }
    if (nameId <= XCL_LAST_BUILTIN_NAME_ID) {
        return g_XclNameTable[nameId];
    }
    std::size_t k = nameId - 1270u;
    return k < m_dynamicNames.size() ? m_dynamicNames[k] : nullptr;
}

std::uint16_t CNameIdConverter::GetFixedNameId(const char* name)
{
    if (!name) {
        return 0;
    }
    const std::uint16_t last = g_XclNameSortedIndex[XCL_LAST_BUILTIN_NAME_ID - 1];
    int c = CompareBytes(name, g_XclNameTable[last]);
    if (c == 0) {
        return last;
    }
    if (c > 0) {
        return 0;
    }
    const std::uint16_t first = g_XclNameSortedIndex[0];
    c = CompareBytes(name, g_XclNameTable[first]);
    if (c == 0) {
        return first;
    }
    if (c < 0) {
        return 0;
    }
    int lo = 0;
    int hi = XCL_LAST_BUILTIN_NAME_ID - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        std::uint16_t id = g_XclNameSortedIndex[mid];
        c = CompareBytes(g_XclNameTable[id], name);
        if (c == 0) {
            return id;
        }
        if (c > 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return 0;
}

std::uint16_t CNameIdConverter::GetNameId(const char* name) const
{
    if (!name) {
        return 0;
    }
    auto it = m_allNames.find(std::string_view(name));
    return it == m_allNames.end() ? 0 : it->second;
}

std::uint16_t CNameIdConverter::GetNewNameId(const char* name)
{
    if (!name) {
        return 0;
    }
    std::uint16_t id = GetNameId(name);
    if (id != 0 || name[0] == '\0') {
        return id;
    }
    if (m_lastNameId == 0xFFFF) {
        // The 16-bit id space is used up: no id is handed out twice.
        XclReportError(std::string("Name id space exhausted; no name id for '") + name + "'.",
                       "Orvanta::Korvelan::Scl::CNameIdConverter::GetNewNameId", 1);
        return 0;
    }
    char* copy = XclStrDup(name, std::strlen(name), XCL_CONSUMER_DCLLIB_STRING, XCL_POOL_NODELETE);
    if (!copy) {
        XclReportError("Can't allocate memory for char[]!", "Orvanta::Korvelan::Scl::CNameIdConverter::GetNewNameId", 2);
        return 0;
    }
    ++m_lastNameId;
    m_dynamicNames.push_back(copy);
    m_dynamicIdsByName.emplace(copy, m_lastNameId);
    m_allNames.emplace(copy, m_lastNameId);
    return m_lastNameId;
}

bool IsNamespaceDeclarationId(std::uint16_t id)
{
    return id == 2 || id == 3 || id == 4 || id == 985 || id == 986 || (id >= 1033 && id <= 1055) || id == 1159 ||
           id == 1160 || id == 1200 || id == 1230 || id == 1231;
}

bool IsSignatureId(std::uint16_t id) { return id == 0 || id == 262 || id == 263; }

void FillDclElementIdSet(std::set<std::uint16_t>& ids)
{
    for (std::uint16_t id : {178, 221, 151, 150, 56, 448, 455, 456, 1248}) {
        ids.insert(id);
    }
}

bool IsNamespaceDeclaration(std::uint16_t nameId)
{
    if (nameId <= XCL_LAST_BUILTIN_NAME_ID) {
        return IsNamespaceDeclarationId(nameId);
    }
    CNameIdConverter* conv = CNameIdConverter::GetInstance();
    const char* name = conv ? conv->GetNameFromNameId(nameId) : nullptr;
    if (!name) {
        return false;
    }
    return std::strncmp(name, "xmlns", 5) == 0 || std::strcmp(name, "xsi:schemaLocation") == 0;
}

}  // namespace Orvanta::Korvelan::Scl
