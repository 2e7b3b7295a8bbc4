#pragma once
// Folder of the diagnosis tree.
//
// A folder names its child folders and variables; it does not own them.
// Children and variables that are destroyed leave their folder themselves,
// and a destroyed folder detaches from its parent and releases its children
// and variables, so the tree never holds a reference to a freed object.
// All operations take the tree lock (CTreeLock).
#include <cstddef>
#include <cstdint>

#include "TDynArray.h"

namespace ServiceSystem {

class CBaseVar;

// Diagnosis parameter: signed 16-bit first number in the low half, unsigned
// 16-bit second number in the high half; 0 means no parameter.
using DiagParam = uint32_t;
inline int16_t DiagParamFirst(DiagParam p) { return static_cast<int16_t>(p & 0xFFFF); }
inline uint16_t DiagParamSecond(DiagParam p) { return static_cast<uint16_t>(p >> 16); }

class CWatchAgent {
public:
    static constexpr size_t kNameSize = 80; // 79 characters and the end mark
    static constexpr uint32_t kNodeRecordSize = 122;

    explicit CWatchAgent(const char* name);
    ~CWatchAgent();
    CWatchAgent(const CWatchAgent&) = delete;
    CWatchAgent& operator=(const CWatchAgent&) = delete;

    const char* GetName() const { return m_Name; }
    DiagParam GetParameter() const { return m_Parameter; }
    void SetParameter(DiagParam p) { m_Parameter = p; }
    bool HasParameter() const { return m_Parameter != 0; }
    CWatchAgent* GetParent() const { return m_Parent; }

    // The folder a dotted path names below this one ("a.b"); a null or empty
    // path names this folder. With create, missing folders are made (2114 is
    // reported when one cannot be allocated and the folder reached so far is
    // answered). Null when not found and not created.
    CWatchAgent* GetFolder(const char* path, bool create);
    // As GetFolder; with create, a folder without parameter takes the given one.
    CWatchAgent* GetFolderWithOwner(const char* path, DiagParam parameter, bool create);

    // Appends a child folder that the caller made; answers its index or -1.
    int32_t AddFolder(CWatchAgent* folder);
    // Appends a variable; answers the index used, 0 for a null variable.
    int32_t AddVar(CBaseVar* var);
    bool RemoveVar(CBaseVar* var);
    bool RemoveFolder(CWatchAgent* folder);

    int32_t GetChildCount() const;
    int32_t GetVarCount() const;
    int32_t GetDiagVarCount() const;
    // Child folders that carry a diagnosis parameter.
    int32_t GetParamChildCount() const;
    CWatchAgent* GetChild(int32_t index);
    CBaseVar* GetVarByIndex(bool diagnosisOnly, int32_t index);
    CBaseVar* FindVar(const char* name);

    // Text of variable name in the folder that path names (not created).
    bool GetVarText(const char* path, const char* name, char* buffer, size_t length);
    // Sets the variable from text; false when missing or not writable (access 2 or 3).
    bool SetVarFromText(const char* path, const char* name, const char* text);

    // Writes the 122-byte node record (parameter, name, two list headers)
    // that travels to other processes; the list references are written as 0.
    void EncodeNodeRecord(uint8_t* out) const;

private:
    CWatchAgent* Lookup(const char* path, bool create);

    DiagParam m_Parameter = 0;
    char m_Name[kNameSize] = {};
    TDynArray<CBaseVar*> m_Vars{"General::TDynArray<class ServiceSystem::CBaseVar *>::SetSize"};
    TDynArray<CWatchAgent*> m_Folders{"General::TDynArray<class ServiceSystem::CWatchAgent *>::SetSize"};
    CWatchAgent* m_Parent = nullptr;
    bool m_MadeByTree = false;
};

// The root folder "DARU", created on first use.
CWatchAgent* GetRootFolder();

// A decoded node record received from another process.
struct SNodeRecord {
    DiagParam parameter = 0;
    char name[CWatchAgent::kNameSize] = {};
    int32_t varCount = 0;
    int32_t folderCount = 0;
};
bool DecodeNodeRecord(const uint8_t* in, size_t size, SNodeRecord& out);

} // namespace ServiceSystem
