#pragma once
// One object of the ComObj settings (the IP configuration, the module
// configuration, a protocol application): type, key and channel, and its
// ordered entries. Keys and texts are program-wide string ids.
//
// The text form, one element per line ("%s%s\n"):
//   <ComObj>
//     Type=<None|ModuleConfig|DynProt|StaticProt>
//     Key=<text>
//     Channel=<decimal>
//     <Entry>
//       Type=<FB|FBAttrib|DO|RCB|GSE|External_DO>
//       NumIdPath=<path text>      only when the entry has a path
//       Key=<text>
//       Value=<text>               only when the entry has a value
//     </Entry>
//   </ComObj>
// (entries indented by two and four blanks).
#include <cstdint>
#include <string>
#include <vector>

#include "CComObjLines.h"

namespace Platform {
struct FILE;
}

namespace KOR_COM::ModBase {

class CComObject {
public:
    enum EType : uint32_t { eNone = 0, eModuleConfig = 1, eDynProt = 2, eStaticProt = 3 };
    enum EEntryType : uint32_t { eFB = 0, eFBAttrib = 1, eDO = 2, eRCB = 3, eGSE = 4, eExternalDO = 5, eNoType = 6 };

    struct SEntry {
        uint32_t type = eNoType;
        int32_t NumIdPath = 0;   // string id of the path text, 0 = none
        int32_t Key = 0;
        int32_t Value = 0;       // 0 = no value

        // Reads one entry; false (nothing consumed that the next request
        // needs) when the lines are not an entry.
        bool Parse(CComObjLines& lines);
        // Appends the entry's lines; -1 for a null file.
        int Serialize(Platform::FILE* file) const;
        void AppendText(std::string& out) const;
    };

    CComObject() = default;
    CComObject(const CComObject& other) { *this = other; }
    CComObject& operator=(const CComObject& other);

    bool Parse(CComObjLines& lines);
    int Serialize(Platform::FILE* file) const;
    void AppendText(std::string& out) const;

    // Entries in order; null gives the first, the last gives null.
    const SEntry* GetNextEntry(const SEntry* entry) const;
    SEntry* GetEntry(int32_t key);
    SEntry* FindEntryByPathId(int32_t pathId);
    // Appends a copy; -1 when memory fails.
    int AddEntry(const SEntry& entry);
    size_t GetEntryCount() const { return m_Entries.size(); }

    static const char* TypeName(uint32_t type);
    static const char* EntryTypeName(uint32_t type);

    uint32_t m_Type = eNone;
    int32_t m_Key = 0;
    int32_t m_Channel = 0;

private:
    std::vector<SEntry> m_Entries;
};

} // namespace KOR_COM::ModBase
