#include "CWatchAgent.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CBaseVar.h"
#include "CTreeLock.h"
#include "SvcReport.h"

namespace ServiceSystem {

void ReportListAllocationFailure(const char* listName, int line)
{
    CallError(0, 1, 100, "Function: %s  Line: %i", listName, line);
}

CWatchAgent::CWatchAgent(const char* name)
{
    if (name != nullptr)
        std::snprintf(m_Name, sizeof m_Name, "%s", name);
}

CWatchAgent::~CWatchAgent()
{
    CTreeLock lock;
    if (m_Parent != nullptr)
        m_Parent->RemoveFolder(this);
    // Folders the lookup made belong to the tree and go with their parent;
    // folders of components are only detached.
    while (m_Folders.Size() > 0) {
        CWatchAgent* child = m_Folders.Get(m_Folders.Size() - 1);
        m_Folders.SetSize(m_Folders.Size() - 1);
        if (child == nullptr)
            continue;
        child->m_Parent = nullptr;
        if (child->m_MadeByTree)
            delete child;
    }
    for (int32_t i = 0; i < m_Vars.Size(); ++i)
        if (CBaseVar* var = m_Vars.Get(i))
            var->m_Folder = nullptr;
}

CWatchAgent* CWatchAgent::GetFolder(const char* path, bool create)
{
    CTreeLock lock;
    return Lookup(path, create);
}

CWatchAgent* CWatchAgent::GetFolderWithOwner(const char* path, DiagParam parameter, bool create)
{
    CTreeLock lock;
    CWatchAgent* folder = Lookup(path, create);
    if (create && folder != nullptr && !folder->HasParameter())
        folder->m_Parameter = parameter;
    return folder;
}

CWatchAgent* CWatchAgent::Lookup(const char* path, bool create)
{
    CWatchAgent* current = this;
    const char* part = path;
    while (part != nullptr && *part != '\0') {
        const char* dot = std::strchr(part, '.');
        const size_t n = dot != nullptr ? static_cast<size_t>(dot - part) : std::strlen(part);
        const char* rest = dot != nullptr ? dot + 1 : nullptr;

        CWatchAgent* match = nullptr;
        for (int32_t i = 0; i < current->m_Folders.Size(); ++i) {
            CWatchAgent* child = current->m_Folders.Get(i);
            if (child != nullptr && std::strncmp(child->m_Name, part, n) == 0 &&
                std::strlen(child->m_Name) == n) {
                match = child;
                break;
            }
        }
        if (match == nullptr) {
            if (!create)
                return nullptr;
            char name[kNameSize] = {};
            std::memcpy(name, part, n < kNameSize - 1 ? n : kNameSize - 1);
            match = new (std::nothrow) CWatchAgent(name);
            if (match == nullptr) {
                CallError(2114, 0, 100, nullptr);
                return current;
            }
            match->m_MadeByTree = true;
            if (current->AddFolder(match) < 0) {
                delete match;
                return current;
            }
        }
        current = match;
        part = rest;
    }
    return current;
}

int32_t CWatchAgent::AddFolder(CWatchAgent* folder)
{
    if (folder == nullptr)
        return -1;
    CTreeLock lock;
    if (folder->m_Parent != nullptr)
        folder->m_Parent->RemoveFolder(folder);
    const int32_t index = m_Folders.Append(folder);
    if (index >= 0)
        folder->m_Parent = this;
    return index;
}

int32_t CWatchAgent::AddVar(CBaseVar* var)
{
    if (var == nullptr)
        return 0;
    CTreeLock lock;
    if (var->m_Folder != nullptr)
        var->m_Folder->RemoveVar(var);
    const int32_t index = m_Vars.Append(var);
    if (index >= 0)
        var->m_Folder = this;
    return index;
}

bool CWatchAgent::RemoveVar(CBaseVar* var)
{
    CTreeLock lock;
    if (var == nullptr || !m_Vars.Remove(var))
        return false;
    var->m_Folder = nullptr;
    return true;
}

bool CWatchAgent::RemoveFolder(CWatchAgent* folder)
{
    CTreeLock lock;
    if (folder == nullptr || !m_Folders.Remove(folder))
        return false;
    folder->m_Parent = nullptr;
    return true;
}

int32_t CWatchAgent::GetChildCount() const
{
    CTreeLock lock;
    return m_Folders.Size();
}

int32_t CWatchAgent::GetVarCount() const
{
    CTreeLock lock;
    return m_Vars.Size();
}

int32_t CWatchAgent::GetDiagVarCount() const
{
    CTreeLock lock;
    auto& vars = const_cast<TDynArray<CBaseVar*>&>(m_Vars);
    int32_t count = 0;
    for (int32_t i = 0; i < vars.Size(); ++i)
        if (CBaseVar* v = vars.Get(i); v != nullptr && v->IsDiagVar())
            ++count;
    return count;
}

int32_t CWatchAgent::GetParamChildCount() const
{
    CTreeLock lock;
    auto& folders = const_cast<TDynArray<CWatchAgent*>&>(m_Folders);
    int32_t count = 0;
    for (int32_t i = 0; i < folders.Size(); ++i)
        if (CWatchAgent* f = folders.Get(i); f != nullptr && f->HasParameter())
            ++count;
    return count;
}

CWatchAgent* CWatchAgent::GetChild(int32_t index)
{
    CTreeLock lock;
    return m_Folders.Get(index);
}

CBaseVar* CWatchAgent::GetVarByIndex(bool diagnosisOnly, int32_t index)
{
    CTreeLock lock;
    if (!diagnosisOnly)
        return m_Vars.Get(index);
    int32_t seen = 0;
    for (int32_t i = 0; i < m_Vars.Size(); ++i) {
        CBaseVar* v = m_Vars.Get(i);
        if (v != nullptr && v->IsDiagVar()) {
            if (seen == index)
                return v;
            ++seen;
        }
    }
    return nullptr;
}

CBaseVar* CWatchAgent::FindVar(const char* name)
{
    if (name == nullptr)
        return nullptr;
    CTreeLock lock;
    for (int32_t i = 0; i < m_Vars.Size(); ++i) {
        CBaseVar* v = m_Vars.Get(i);
        if (v != nullptr && std::strcmp(v->GetName(), name) == 0)
            return v;
    }
    return nullptr;
}

bool CWatchAgent::GetVarText(const char* path, const char* name, char* buffer, size_t length)
{
    CTreeLock lock;
    CWatchAgent* folder = Lookup(path, false);
    if (folder == nullptr)
        return false;
    CBaseVar* var = folder->FindVar(name);
    if (var == nullptr)
        return false;
    return var->ToText(buffer, length);
}

bool CWatchAgent::SetVarFromText(const char* path, const char* name, const char* text)
{
    CTreeLock lock;
    CWatchAgent* folder = Lookup(path, false);
    if (folder == nullptr)
        return false;
    CBaseVar* var = folder->FindVar(name);
    if (var == nullptr || !var->IsWritable())
        return false;
    return var->SetFromText(text);
}

namespace {
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// List header: reference(4) size(4) capacity(4) status(4) reserved(1) consumer(1) pool(1)
void PutListHeader(uint8_t* p, int32_t size, int32_t capacity, int32_t status)
{
    PutU32(p, 0);
    PutU32(p + 4, static_cast<uint32_t>(size));
    PutU32(p + 8, static_cast<uint32_t>(capacity));
    PutU32(p + 12, static_cast<uint32_t>(status));
    p[16] = 0;
    p[17] = 146; // SERVICE_SYSTEM
    p[18] = 1;   // Common_C
}
} // namespace

void CWatchAgent::EncodeNodeRecord(uint8_t* out) const
{
    CTreeLock lock;
    std::memset(out, 0, kNodeRecordSize);
    PutU32(out, m_Parameter);
    std::memcpy(out + 4, m_Name, kNameSize);
    PutListHeader(out + 84, m_Vars.Size(), m_Vars.Capacity(), m_Vars.Status());
    PutListHeader(out + 103, m_Folders.Size(), m_Folders.Capacity(), m_Folders.Status());
}

bool DecodeNodeRecord(const uint8_t* in, size_t size, SNodeRecord& out)
{
    if (in == nullptr || size < CWatchAgent::kNodeRecordSize)
        return false;
    out.parameter = GetU32(in);
    std::memcpy(out.name, in + 4, CWatchAgent::kNameSize);
    out.name[CWatchAgent::kNameSize - 1] = '\0';
    out.varCount = static_cast<int32_t>(GetU32(in + 84 + 4));
    out.folderCount = static_cast<int32_t>(GetU32(in + 103 + 4));
    return true;
}

CWatchAgent* GetRootFolder()
{
    // Never freed: variables of static objects may leave it during exit.
    static CWatchAgent* root = new CWatchAgent("DARU");
    return root;
}

} // namespace ServiceSystem
