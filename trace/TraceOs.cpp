#include "TraceOs.h"

#include <cstring>

#include "Platform.h"

#include "CUtcTimeStamp.h"
#include "HostOutput.h"
#include "ComOs.h"
#include "STraceMsg.h"

namespace ServiceSystem {

void TraceLine(const char* line) { General::GetHostOutput().TraceLine("Trace", 10, line); }

void TraceConsole(const char* text) { General::GetHostOutput().ConsolePrint(text); }

bool TraceFileExists(const char* path)
{
    return path != nullptr && Platform::access(path, Platform::kAccessExists) == Platform::OK;
}

void TraceDelayMs(int ms) { ComMessages::DelayMs(ms); }

uint64_t TraceMonotonicMs() { return ComMessages::MonotonicMs(); }

long TraceSpawnTask(const char* name, void (*entry)(void*), void* argument)
{
    return ComMessages::SpawnTask(name, entry, argument);
}

uint64_t TraceTimeNow() { return CUtcTimeStamp::Now().GetValue(); }

int32_t TraceTaskId() { return static_cast<int32_t>(Platform::taskIdSelf()); }

void TraceTaskName(int32_t taskId, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    if (!Platform::taskNameGet(taskId, buffer, static_cast<int>(size)) || buffer[0] == '\0')
        std::strncpy(buffer, "unknown", size);
    buffer[size - 1] = '\0';
}

CTraceMutex::CTraceMutex()
    : m_Handle(reinterpret_cast<void*>(Platform::semMCreate(Platform::SEM_Q_PRIORITY | Platform::SEM_INVERSION_SAFE)))
{
}
CTraceMutex::~CTraceMutex()
{
    if (m_Handle != nullptr)
        Platform::semDelete(reinterpret_cast<Platform::SEM_ID>(m_Handle));
}
void CTraceMutex::Lock() { Platform::semTake(reinterpret_cast<Platform::SEM_ID>(m_Handle), Platform::WAIT_FOREVER); }
void CTraceMutex::Unlock() { Platform::semGive(reinterpret_cast<Platform::SEM_ID>(m_Handle)); }

bool TraceReadTaskList(std::vector<STaskListRecord>& records)
{
    const Platform::MSG_Q_ID id = Platform::msgQOpen("/tidList", 120, 72, Platform::MSG_Q_PRIORITY, 0, nullptr);
    if (id == 0 || id == -1)
        return false;
    const int waiting = Platform::msgQNumMsgs(id);
    for (int i = 0; i < waiting; ++i) {
        uint8_t r[72] = {};
        if (Platform::msgQReceive(id, r, sizeof r, Platform::NO_WAIT) != 72)
            continue;
        STaskListRecord rec;
        rec.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 32));
        rec.processId = static_cast<int32_t>(r[32] | (r[33] << 8) | (r[34] << 16) | (static_cast<uint32_t>(r[35]) << 24));
        rec.taskId = static_cast<uint32_t>(r[36] | (r[37] << 8) | (r[38] << 16) | (static_cast<uint32_t>(r[39]) << 24));
        rec.state.assign(reinterpret_cast<const char*>(r + 40), strnlen(reinterpret_cast<const char*>(r + 40), 32));
        records.push_back(std::move(rec));
    }
    Platform::msgQClose(id);
    return true;
}

uint8_t* TraceOpenSharedRegion(const char* name, uint32_t size, bool create, bool& created)
{
    created = false;
    void* address = nullptr;
    Platform::SD_ID id = Platform::sdOpen(name, 0, 0, size, 0, Platform::SD_ATTR_RW, &address);
    if ((id == 0 || id == -1 || address == nullptr) && create) {
        address = nullptr;
        id = Platform::sdOpen(name, 0, Platform::OM_CREATE, size, 0, Platform::SD_ATTR_RW, &address);
        created = id != 0 && id != -1 && address != nullptr;
    }
    if (id == 0 || id == -1)
        return nullptr;
    return static_cast<uint8_t*>(address);
}

void TraceDeleteQueue(const char* name) { Platform::msgQUnlink(name); }

} // namespace ServiceSystem
