// The program-wide registry of string ids: signed 32-bit keys of texts.
//
// 0 no text, 1 the empty text, 2 to 18380 built-in texts, 18381 to the add-on
// provider's last id the add-on texts, higher ids registered from Dcl files,
// negative ids dynamic (assigned locally in standalone mode, or by the main
// board once SetCallbacks has installed the synchronisation callbacks).
//
// Any task may call the converter. Built-in and add-on lookups take no lock;
// the dynamic and registered maps are guarded by one registry lock, which is
// never held while a callback to the main board runs.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IStringTableProvider.h"

namespace Orvanta::Korvelan::Scl {

struct tCStrLess {
    bool operator()(const char* a, const char* b) const;
};

class CStringIdConverter;

// Registrations (texts registered under file ids, and file ids given to
// dynamic ids) that the calling task makes while a scope is open are undone
// when the scope ends without Commit. A Dcl file whose read fails thus leaves
// no registration behind. A scope opened inside another hands what it keeps
// to the outer one.
class CRegistrationScope {
public:
    CRegistrationScope();
    ~CRegistrationScope();
    CRegistrationScope(const CRegistrationScope&) = delete;
    CRegistrationScope& operator=(const CRegistrationScope&) = delete;
    void Commit();

private:
    friend class CStringIdConverter;
    std::vector<std::int32_t> m_registeredIds;  // ids entered in the registered maps
    std::vector<std::int32_t> m_mappedLocalIds;  // dynamic ids given a file id
    CRegistrationScope* m_pOuter;
    bool m_bCommitted = false;
};

class CStringIdConverter {
public:
    using TGetIdFromString = std::int32_t (*)(const char* text);
    using TGetStringFromId = const char* (*)(std::int32_t id);
    using TIsValidId = bool (*)(std::int32_t id);
    using TRequestCorrections = std::int32_t (*)(std::int32_t ownMaxId);
    using TGetMasterMaxId = std::int32_t (*)();

    static CStringIdConverter* GetInstance();
    static void DeleteInstance();

    std::int32_t GetSclStringId(const char* text);
    std::int32_t GetSclStringIdFromString(const std::string& text);

    const char* GetBufferFromStringId(std::int32_t id);
    const char* GetBufferFromStringId_NotLocking(std::int32_t id);
    std::string GetStringFromStringId(std::int32_t id);
    // UTF-16 form of the text; empty when the id has none or conversion fails.
    std::u16string& GetWideStringFromStringId(std::int32_t id, std::u16string& out);

    static bool IsEmptyStringId(std::int32_t id) { return id == 0 || id == 1; }
    bool IsKnownString(const char* text);
    bool IsKnownString_NotLocking(const char* text);
    bool IsValidStringId(std::int32_t id);

    std::int32_t GetMaxStringId() const;
    const char* GetFixedString(std::int32_t id) const;
    std::int32_t FindFixedStringId(const char* text);
    std::int32_t SearchStringInSortedList(const char* text, const std::int32_t* const* sortedIndex,
                                          std::int32_t count);

    bool RegisterStringId(std::int32_t id, const char* text);
    bool RegisterStringId_NotLocking(std::int32_t id, const char* text);
    std::int32_t GetFileStringId(std::int32_t id);
    std::int32_t GetLocalStringId(std::int32_t fileId);

    void SetStringTableProvider(IStringTableProvider* provider);
    void SetCallbacks(TGetIdFromString getIdFromString, TGetStringFromId getStringFromId,
                      TIsValidId isValidId, TRequestCorrections requestCorrections,
                      TGetMasterMaxId getMasterMaxId);
    bool IsSynchronised() const { return m_pfnGetIdFromString != nullptr; }
    bool SetFixedStringId(std::int32_t id, std::int32_t newId);

    void SynchronizeWithMaster(const char* overviewPath, const char* correctionPath);
    static int SynchronizeWithMasterCallback(const char* overviewPath, const char* correctionPath,
                                             void* unused);
    // Writes the id overview (ids firstId to GetMaxStringId) as a Dcl document; 0 on success.
    std::uint32_t WriteStringIds(const char* path, std::int32_t firstId);

    void Clear();
    // Number of texts registered from files and of file ids given to dynamic ids.
    std::size_t GetRegistrationCount() const;
    ~CStringIdConverter();

private:
    CStringIdConverter();
    CStringIdConverter(const CStringIdConverter&) = delete;
    CStringIdConverter& operator=(const CStringIdConverter&) = delete;

    std::int32_t LookupDynamic_NotLocking(const char* text, bool& found) const;
    char* CopyText(const char* text, const char* place);
    std::int32_t CurrentIdOf_NotLocking(const char* text);
    const char* GetRegisteredOrFileIdText_NotLocking(std::int32_t id);
    void RollBack(const CRegistrationScope& scope);
    friend class CRegistrationScope;

    IStringTableProvider* m_pProvider = nullptr;
    mutable std::mutex m_lock;
    std::vector<char*> m_localTexts;
    std::unordered_map<std::string_view, std::int32_t> m_dynamicIdsByText;
    std::map<std::int32_t, const char*> m_dynamicTextsById;
    std::map<std::int32_t, const char*> m_registeredTextsById;
    std::unordered_map<std::string_view, std::int32_t> m_registeredIdsByText;
    std::map<std::int32_t, std::int32_t> m_fileIdsByLocalId;
    std::map<std::int32_t, std::int32_t> m_localIdsByFileId;  // the same pairs, by file id
    std::vector<char*> m_ownedTexts;  // every copy, freed by Clear
    std::int32_t m_localCounter = 0;
    TGetIdFromString m_pfnGetIdFromString = nullptr;
    TGetStringFromId m_pfnGetStringFromId = nullptr;
    TIsValidId m_pfnIsValidId = nullptr;
    TRequestCorrections m_pfnRequestCorrections = nullptr;
    TGetMasterMaxId m_pfnGetMasterMaxId = nullptr;
    const char* const* m_addOnTexts = nullptr;
    const std::int32_t* const* m_addOnSortedIndex = nullptr;
    std::int32_t* const* m_addOnCells = nullptr;
    // Original id of each entry of the add-on's sorted index (whose text it is).
    std::vector<std::int32_t> m_addOnSortedIds;
    // Hash index over the fixed texts (built-in and add-on) to their cells; it
    // answers exactly what the sorted search answers, in constant time. Built on
    // construction and when the provider changes (during the start-up).
    std::unordered_map<std::string_view, const std::int32_t*> m_fixedIndex;
    void BuildFixedIndex();
};

// Console commands.
bool ShowIdOfString(const char* text);
bool ShowStringOfId(std::int32_t id);

}  // namespace Orvanta::Korvelan::Scl
