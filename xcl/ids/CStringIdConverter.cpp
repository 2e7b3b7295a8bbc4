#include "CStringIdConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>

#include "CUnicodeConverter.h"
#include "XclBuiltinTables.h"
#include "XclError.h"
#include "Stdio.h"

namespace Orvanta::Korvelan::Scl {

namespace {
CStringIdConverter* g_converter = nullptr;
constexpr const char* PLACE_GET_ID = "Orvanta::Korvelan::Scl::CStringIdConverter::GetSclStringId";
constexpr const char* PLACE_GET_BUFFER = "Orvanta::Korvelan::Scl::CStringIdConverter::GetBufferFromStringId_NotLocking";
constexpr const char* PLACE_REGISTER = "Orvanta::Korvelan::Scl::CStringIdConverter::RegisterStringId_NotLocking";
constexpr const char* PLACE_SEARCH = "Orvanta::Korvelan::Scl::CStringIdConverter::SearchStringInSortedList";

// Original id of a cell: the cells are laid out in id order, so the address
// gives the id whose built-in text the cell stands for, whatever id it holds now.
std::int32_t CellOriginalId(const std::int32_t* cell)
{
    if (cell >= g_XclReadOnlyCells && cell < g_XclReadOnlyCells + XCL_LAST_READ_ONLY_STRING_ID + 1) {
        return static_cast<std::int32_t>(cell - g_XclReadOnlyCells);
    }
    constexpr std::int32_t writable = XCL_LAST_BUILTIN_STRING_ID - XCL_LAST_READ_ONLY_STRING_ID;
    if (cell >= g_XclWritableCells && cell < g_XclWritableCells + writable) {
        return XCL_LAST_READ_ONLY_STRING_ID + 1 + static_cast<std::int32_t>(cell - g_XclWritableCells);
    }
    return -1;
}
}  // namespace

bool tCStrLess::operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }

CStringIdConverter* CStringIdConverter::GetInstance()
{
    if (!g_converter) {
        void* mem = XclAlloc(sizeof(CStringIdConverter), XCL_CONSUMER_DCLLIB_STRING, XCL_POOL_NODELETE);
        if (!mem) {
            return nullptr;
        }
        g_converter = new (mem) CStringIdConverter();
    }
    return g_converter;
}

void CStringIdConverter::DeleteInstance()
{
    if (g_converter) {
        g_converter->~CStringIdConverter();
        XclFree(g_converter);
        g_converter = nullptr;
    }
}

CStringIdConverter::CStringIdConverter()
{
    m_localTexts.reserve(8888);
    BuildFixedIndex();
}

CStringIdConverter::~CStringIdConverter() { Clear(); }

void CStringIdConverter::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_localTexts.clear();
    m_dynamicIdsByText.clear();
    m_dynamicTextsById.clear();
    m_registeredTextsById.clear();
    m_registeredIdsByText.clear();
    m_fileIdsByLocalId.clear();
    m_localIdsByFileId.clear();
    for (char* s : m_ownedTexts) {
        XclFree(s);
    }
    m_ownedTexts.clear();
    m_localCounter = 0;
}

std::size_t CStringIdConverter::GetRegistrationCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_registeredTextsById.size() + m_fileIdsByLocalId.size();
}

namespace {
thread_local CRegistrationScope* t_pRegistrationScope = nullptr;
}  // namespace

CRegistrationScope::CRegistrationScope() : m_pOuter(t_pRegistrationScope) { t_pRegistrationScope = this; }

CRegistrationScope::~CRegistrationScope()
{
    t_pRegistrationScope = m_pOuter;
    if (m_bCommitted) {
        if (m_pOuter) {
            m_pOuter->m_registeredIds.insert(m_pOuter->m_registeredIds.end(), m_registeredIds.begin(),
                                             m_registeredIds.end());
            m_pOuter->m_mappedLocalIds.insert(m_pOuter->m_mappedLocalIds.end(), m_mappedLocalIds.begin(),
                                              m_mappedLocalIds.end());
        }
        return;
    }
    if (!m_registeredIds.empty() || !m_mappedLocalIds.empty()) {
        if (CStringIdConverter* conv = CStringIdConverter::GetInstance()) {
            conv->RollBack(*this);
        }
    }
}

void CRegistrationScope::Commit() { m_bCommitted = true; }

void CStringIdConverter::RollBack(const CRegistrationScope& scope)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::unordered_set<const char*> texts;
    for (std::int32_t id : scope.m_registeredIds) {
        auto it = m_registeredTextsById.find(id);
        if (it == m_registeredTextsById.end()) {
            continue;
        }
        texts.insert(it->second);
        m_registeredIdsByText.erase(it->second);
        m_registeredTextsById.erase(it);
    }
    if (!texts.empty()) {
        // One pass over the copies, however many registrations go.
        auto kept = std::remove_if(m_ownedTexts.begin(), m_ownedTexts.end(), [&](char* text) {
            if (texts.count(text) == 0) return false;
            XclFree(text);
            return true;
        });
        m_ownedTexts.erase(kept, m_ownedTexts.end());
    }
    for (std::int32_t local : scope.m_mappedLocalIds) {
        auto it = m_fileIdsByLocalId.find(local);
        if (it == m_fileIdsByLocalId.end()) {
            continue;
        }
        m_localIdsByFileId.erase(it->second);
        m_fileIdsByLocalId.erase(it);
    }
}

const char* CStringIdConverter::GetRegisteredOrFileIdText_NotLocking(std::int32_t id)
{
    // An id above the fixed ones names a text either as a registered id or as
    // the file id of a dynamic id; both count as the id's text.
    if (const char* text = GetBufferFromStringId_NotLocking(id)) {
        return text;
    }
    auto it = m_localIdsByFileId.find(id);
    return it == m_localIdsByFileId.end() ? nullptr : GetBufferFromStringId_NotLocking(it->second);
}

char* CStringIdConverter::CopyText(const char* text, const char* place)
{
    char* copy = XclStrDup(text, std::strlen(text), XCL_CONSUMER_DCLLIB_STRING, XCL_POOL_NODELETE);
    if (!copy) {
        XclReportError("Can't allocate memory for char[]!", place, 2);
        return nullptr;
    }
    m_ownedTexts.push_back(copy);
    return copy;
}

std::int32_t CStringIdConverter::GetMaxStringId() const
{
    return m_pProvider ? m_pProvider->GetLastStringId() : XCL_LAST_BUILTIN_STRING_ID;
}

const char* CStringIdConverter::GetFixedString(std::int32_t id) const
{
    if (id >= 1 && id <= XCL_LAST_BUILTIN_STRING_ID) {
        return g_XclBuiltinStrings[id];
    }
    if (m_addOnTexts && id > XCL_LAST_BUILTIN_STRING_ID && id <= GetMaxStringId()) {
        return m_addOnTexts[id - XCL_FIRST_ADDON_STRING_ID];
    }
    return nullptr;
}

std::int32_t CStringIdConverter::SearchStringInSortedList(const char* text, const std::int32_t* const* sortedIndex,
                                                          std::int32_t count)
{
    if (!text || count <= 0 || !sortedIndex || !sortedIndex[0]) {
        return 0;
    }
    const bool addOn = sortedIndex == m_addOnSortedIndex;
    auto textOf = [this, sortedIndex, addOn](std::int32_t k) -> const char* {
        const std::int32_t original =
            addOn ? (static_cast<std::size_t>(k) < m_addOnSortedIds.size() ? m_addOnSortedIds[k] : -1)
                  : CellOriginalId(sortedIndex[k]);
        return original >= 1 ? GetFixedString(original) : nullptr;
    };
    std::int32_t hi = count - 1;
    std::int32_t lo = 0;
    const char* last = textOf(hi);
    if (last) {
        int c = std::strcmp(text, last);
        if (c == 0) {
            return *sortedIndex[hi];
        }
        if (c > 0) {
            return 0;
        }
    }
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        const char* s = textOf(mid);
        if (!s) {
            char msg[100];
            std::snprintf(msg, sizeof msg, "NullPointer-error to found string in SortedList: String to found: %s", text);
            XclReportError(msg, PLACE_SEARCH, 2);
            return 0;
        }
        int c = std::strcmp(s, text);
        if (c == 0) {
            return *sortedIndex[mid];
        }
        if (c > 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return 0;
}

void CStringIdConverter::BuildFixedIndex()
{
    m_fixedIndex.clear();
    m_fixedIndex.reserve(XCL_LAST_BUILTIN_STRING_ID + 128);
    for (std::int32_t i = 0; i < XCL_LAST_BUILTIN_STRING_ID; ++i) {
        const std::int32_t original = CellOriginalId(g_XclBuiltinSortedIndex[i]);
        m_fixedIndex.emplace(g_XclBuiltinStrings[original], g_XclBuiltinSortedIndex[i]);
    }
    for (std::size_t k = 0; k < m_addOnSortedIds.size(); ++k) {
        if (m_addOnSortedIds[k] > 0) {
            m_fixedIndex.emplace(GetFixedString(m_addOnSortedIds[k]), m_addOnSortedIndex[k]);
        }
    }
}

std::int32_t CStringIdConverter::FindFixedStringId(const char* text)
{
    if (!text) {
        return 0;
    }
    auto it = m_fixedIndex.find(std::string_view(text));
    return it == m_fixedIndex.end() ? 0 : *it->second;
}

std::int32_t CStringIdConverter::LookupDynamic_NotLocking(const char* text, bool& found) const
{
    auto r = m_registeredIdsByText.find(text);
    if (r != m_registeredIdsByText.end()) {
        found = true;
        return r->second;
    }
    auto d = m_dynamicIdsByText.find(text);
    if (d != m_dynamicIdsByText.end()) {
        found = true;
        return d->second;
    }
    found = false;
    return 0;
}

std::int32_t CStringIdConverter::GetSclStringId(const char* text)
{
    if (!text) {
        return 0;
    }
    if (text[0] == '\0') {
        return 1;
    }
    std::int32_t id = FindFixedStringId(text);
    if (id != 0) {
        return id;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    bool found = false;
    id = LookupDynamic_NotLocking(text, found);
    if (found) {
        return id;
    }
    if (m_pfnGetIdFromString) {
        // The main board may take seconds to answer: never hold the registry lock
        // across the call, and look again afterwards, another task may have
        // entered the text meanwhile.
        TGetIdFromString callback = m_pfnGetIdFromString;
        guard.unlock();
        std::int32_t answer = callback(text);
        guard.lock();
        id = LookupDynamic_NotLocking(text, found);
        if (found) {
            return id;
        }
        if (answer < 0 && m_dynamicTextsById.find(answer) == m_dynamicTextsById.end()) {
            char* copy = CopyText(text, PLACE_GET_ID);
            if (!copy) {
                return 0;
            }
            m_dynamicIdsByText.emplace(copy, answer);
            m_dynamicTextsById.emplace(answer, copy);
        }
        return answer;
    }
    char* copy = CopyText(text, PLACE_GET_ID);
    if (!copy) {
        return 0;
    }
    --m_localCounter;
    m_dynamicIdsByText.emplace(copy, m_localCounter);
    m_localTexts.push_back(copy);
    return m_localCounter;
}

std::int32_t CStringIdConverter::GetSclStringIdFromString(const std::string& text) { return GetSclStringId(text.c_str()); }

const char* CStringIdConverter::GetBufferFromStringId_NotLocking(std::int32_t id)
{
    if (id < 0) {
        if (!m_pfnGetStringFromId) {
            std::size_t k = static_cast<std::size_t>(-(static_cast<std::int64_t>(id) + 1));
            return k < m_localTexts.size() ? m_localTexts[k] : nullptr;
        }
        auto it = m_dynamicTextsById.find(id);
        if (it != m_dynamicTextsById.end()) {
            return it->second;
        }
        const char* t = m_pfnGetStringFromId(id);
        if (!t || t[0] == '\0') {
            return nullptr;
        }
        char* copy = CopyText(t, PLACE_GET_BUFFER);
        if (!copy) {
            return nullptr;
        }
        m_dynamicIdsByText.emplace(copy, id);
        m_dynamicTextsById.emplace(id, copy);
        return copy;
    }
    if (id == 0) {
        return nullptr;
    }
    if (id <= GetMaxStringId()) {
        const char* t = GetFixedString(id);
        if (t) {
            return t;
        }
    }
    auto it = m_registeredTextsById.find(id);
    if (it != m_registeredTextsById.end()) {
        return it->second;
    }
    // A corrected id reads its text from the dynamic maps.
    auto d = m_dynamicTextsById.find(id);
    return d != m_dynamicTextsById.end() ? d->second : nullptr;
}

const char* CStringIdConverter::GetBufferFromStringId(std::int32_t id)
{
    if (id == 0) {
        return nullptr;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    if (id < 0 && m_pfnGetStringFromId && m_dynamicTextsById.find(id) == m_dynamicTextsById.end()) {
        TGetStringFromId callback = m_pfnGetStringFromId;
        guard.unlock();
        const char* t = callback(id);
        std::string answer = t ? t : "";
        guard.lock();
        auto it = m_dynamicTextsById.find(id);
        if (it != m_dynamicTextsById.end()) {
            return it->second;
        }
        if (answer.empty()) {
            return nullptr;
        }
        char* copy = CopyText(answer.c_str(), PLACE_GET_BUFFER);
        if (!copy) {
            return nullptr;
        }
        m_dynamicTextsById.emplace(id, copy);
        m_dynamicIdsByText.emplace(copy, id);
        return copy;
    }
    return GetBufferFromStringId_NotLocking(id);
}

std::string CStringIdConverter::GetStringFromStringId(std::int32_t id)
{
    const char* t = GetBufferFromStringId(id);
    return t ? std::string(t) : std::string();
}

std::u16string& CStringIdConverter::GetWideStringFromStringId(std::int32_t id, std::u16string& out)
{
    out.clear();
    const char* t = GetBufferFromStringId(id);
    if (t && CUnicodeConverter::Utf8ToUtf16(t, out) != 0) {
        out.clear();
    }
    return out;
}

bool CStringIdConverter::IsKnownString_NotLocking(const char* text)
{
    if (!text) {
        return false;
    }
    if (text[0] == '\0' || FindFixedStringId(text) != 0) {
        return true;
    }
    return m_dynamicIdsByText.count(text) != 0 || m_registeredIdsByText.count(text) != 0;
}

bool CStringIdConverter::IsKnownString(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return IsKnownString_NotLocking(text);
}

bool CStringIdConverter::IsValidStringId(std::int32_t id)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (id < 0) {
        if (!m_pfnGetIdFromString) {
            std::size_t k = static_cast<std::size_t>(-(static_cast<std::int64_t>(id) + 1));
            return k < m_localTexts.size();
        }
        if (m_dynamicTextsById.count(id) != 0) {
            return true;
        }
        TIsValidId callback = m_pfnIsValidId;
        guard.unlock();
        return callback ? callback(id) : false;
    }
    if (id <= GetMaxStringId()) {
        return true;
    }
    return m_registeredTextsById.count(id) != 0;
}

std::int32_t CStringIdConverter::CurrentIdOf_NotLocking(const char* text)
{
    if (text[0] == '\0') {
        return 1;
    }
    std::int32_t id = FindFixedStringId(text);
    if (id != 0) {
        return id;
    }
    bool found = false;
    return LookupDynamic_NotLocking(text, found);
}

bool CStringIdConverter::RegisterStringId(std::int32_t id, const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return RegisterStringId_NotLocking(id, text);
}

bool CStringIdConverter::RegisterStringId_NotLocking(std::int32_t id, const char* text)
{
    if (!text || text[0] == '\0' || id < 1) {
        return false;
    }
    const char* existing = GetRegisteredOrFileIdText_NotLocking(id);
    if (existing) {
        if (std::strcmp(existing, text) == 0) {
            return true;
        }
        std::string msg;
        if (std::strlen(existing) <= 299 && std::strlen(text) <= 299) {
            msg = std::string("Mismatch of string to be registered and Lib's string for the same string id. This might "
                              "happen if the text encoding of the string id file (should be UTF-8) has been mangled. "
                              "String from DclLib is '") +
                  existing + "'; string from bix file is '" + text + "'. Both have got the string Id " +
                  std::to_string(id) + ".";
        } else {
            msg = "Mismatch of string to be registered and Lib's string for the same string id. Both have got the "
                  "string Id " + std::to_string(id) + ".";
        }
        XclReportError(msg, PLACE_REGISTER, 1, nullptr, id);
        return false;
    }
    if (IsKnownString_NotLocking(text)) {
        std::int32_t b = CurrentIdOf_NotLocking(text);
        if (b == id) {
            return true;
        }
        const bool longText = std::strlen(text) > 599;
        if (b < 0) {
            auto it = m_fileIdsByLocalId.find(b);
            if (it != m_fileIdsByLocalId.end() && it->second != id) {
                std::string msg = longText
                    ? "String ID to be registered does not match previously registered string ID for the same string. "
                      "DclLib's previous string id is " + std::to_string(it->second) +
                          ", the string id from the Bix file is " + std::to_string(id) + "."
                    : std::string("String ID to be registered does not match previously registered string ID for the "
                                  "same string. It seems two contradictory bix files have been read!The string is '") +
                          text + "'. DclLib's previous string id is " + std::to_string(it->second) +
                          ", the string id from the Bix file is " + std::to_string(id) + ".";
                XclReportError(msg, PLACE_REGISTER, 1, nullptr, id);
                return false;
            }
            if (it == m_fileIdsByLocalId.end()) {
                m_fileIdsByLocalId.emplace(b, id);
                m_localIdsByFileId.emplace(id, b);
                if (t_pRegistrationScope) {
                    t_pRegistrationScope->m_mappedLocalIds.push_back(b);
                }
            }
            return true;
        }
        std::string msg = longText
            ? "String ID to be registered does not match Lib's string ID for the same string. DclLib's string id is " +
                  std::to_string(b) + ", the string id from the Bix file is " + std::to_string(id) + "."
            : std::string("String ID to be registered does not match Lib's string ID for the same string. This might "
                          "result from a wrong rebase of the string id data (which must preserve order).The string is '") +
                  text + "'. DclLib's string id is " + std::to_string(b) + ", the string id from the Bix file is " +
                  std::to_string(id) + ".";
        XclReportError(msg, PLACE_REGISTER, 1, nullptr, id);
        return false;
    }
    char* copy = CopyText(text, PLACE_REGISTER);
    if (!copy) {
        return false;
    }
    m_registeredIdsByText.emplace(copy, id);
    m_registeredTextsById.emplace(id, copy);
    if (t_pRegistrationScope) {
        t_pRegistrationScope->m_registeredIds.push_back(id);
    }
    return true;
}

std::int32_t CStringIdConverter::GetFileStringId(std::int32_t id)
{
    if (id >= 0) {
        return id;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_fileIdsByLocalId.find(id);
    return it == m_fileIdsByLocalId.end() ? id : it->second;
}

std::int32_t CStringIdConverter::GetLocalStringId(std::int32_t fileId)
{
    if (fileId <= GetMaxStringId()) {
        return fileId;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_registeredTextsById.count(fileId) != 0) {
        return fileId;
    }
    auto it = m_localIdsByFileId.find(fileId);
    return it == m_localIdsByFileId.end() ? fileId : it->second;
}

void CStringIdConverter::SetStringTableProvider(IStringTableProvider* provider)
{
    m_pProvider = provider;
    m_addOnTexts = provider ? provider->GetStringTable() : nullptr;
    m_addOnSortedIndex = provider ? provider->GetSortedIndex() : nullptr;
    m_addOnCells = provider ? provider->GetIdCells() : nullptr;
    // The cells of the add-on are found through the provider's cell table once,
    // so that a search never has to look for them.
    m_addOnSortedIds.clear();
    if (provider) {
        const std::int32_t n = provider->GetLastStringId() - XCL_LAST_BUILTIN_STRING_ID;
        for (std::int32_t k = 0; k < n; ++k) {
            std::int32_t original = -1;
            for (std::int32_t i = 0; i < n; ++i) {
                if (m_addOnCells[i] == m_addOnSortedIndex[k]) {
                    original = XCL_FIRST_ADDON_STRING_ID + i;
                    break;
                }
            }
            m_addOnSortedIds.push_back(original);
        }
    }
    BuildFixedIndex();
}

void CStringIdConverter::SetCallbacks(TGetIdFromString getIdFromString, TGetStringFromId getStringFromId,
                                      TIsValidId isValidId, TRequestCorrections requestCorrections,
                                      TGetMasterMaxId getMasterMaxId)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pfnGetIdFromString = getIdFromString;
    m_pfnGetStringFromId = getStringFromId;
    m_pfnIsValidId = isValidId;
    m_pfnRequestCorrections = requestCorrections;
    m_pfnGetMasterMaxId = getMasterMaxId;
}

bool CStringIdConverter::SetFixedStringId(std::int32_t id, std::int32_t newId)
{
    if (id <= XCL_LAST_READ_ONLY_STRING_ID) {
        return false;
    }
    if (id <= XCL_LAST_BUILTIN_STRING_ID) {
        g_XclWritableCells[id - XCL_LAST_READ_ONLY_STRING_ID - 1] = newId;
        return true;
    }
    if (m_pProvider && m_addOnCells && id <= GetMaxStringId()) {
        *m_addOnCells[id - XCL_FIRST_ADDON_STRING_ID] = newId;
        return true;
    }
    return false;
}

bool ShowIdOfString(const char* text)
{
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    if (conv && text && conv->IsKnownString(text)) {
        Platform::printf("String: %s / StringId: %i \n", text, conv->GetSclStringId(text));
        return true;
    }
    Platform::printf("Unknown String\n");
    return false;
}

bool ShowStringOfId(std::int32_t id)
{
    CStringIdConverter* conv = CStringIdConverter::GetInstance();
    const char* t = conv ? conv->GetBufferFromStringId(id) : nullptr;
    if (t) {
        Platform::printf("String: %s / StringId: %i \n", t, id);
        return true;
    }
    Platform::printf("Unknown StringId\n");
    return false;
}

}  // namespace Orvanta::Korvelan::Scl
