// Registry of name ids: unsigned 16-bit keys of element names, attribute names
// and namespace prefixes, written with their prefix ("kor5:SettingPin").
// 1 to 1269 are built in; unknown names get dynamic ids from 1270 on.
//
// No lock: names are registered only by the task that reads or writes a
// document; lookups of built-in names touch constant data only.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CStringIdConverter.h"

namespace Orvanta::Korvelan::Scl {

class CNameIdConverter {
public:
    static CNameIdConverter* GetInstance();
    static void DeleteInstance();

    const char* GetNameFromNameId(std::uint16_t nameId) const;
    bool IsValidNameId(std::uint16_t nameId) const { return GetNameFromNameId(nameId) != nullptr; }
    static std::uint16_t GetFixedNameId(const char* name);
    std::uint16_t GetNameId(const char* name) const;
    // As GetNameId, but registers a non-empty unknown name. 0 when the 16-bit id
    // space is exhausted (reported) or memory runs out.
    std::uint16_t GetNewNameId(const char* name);

private:
    CNameIdConverter() = default;
    ~CNameIdConverter();
    std::uint16_t m_lastNameId = 1269;
    std::vector<char*> m_dynamicNames;
    std::map<const char*, std::uint16_t, tCStrLess> m_dynamicIdsByName;
    // Every name with an id (built-in and dynamic), for constant-time lookups
    // while documents are read.
    std::unordered_map<std::string_view, std::uint16_t> m_allNames;
};

bool IsNamespaceDeclarationId(std::uint16_t nameId);
bool IsSignatureId(std::uint16_t nameId);
void FillDclElementIdSet(std::set<std::uint16_t>& ids);

// Namespace declaration as the digest and the Dcl writer see it: a built-in
// declaration id, or a dynamic name beginning "xmlns" or equal to
// "xsi:schemaLocation".
bool IsNamespaceDeclaration(std::uint16_t nameId);

}  // namespace Orvanta::Korvelan::Scl
