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
    return ComMessages::StartTableTask(name, entry, argument) == ComMessages::ETaskStart::kStarted ? 1 : 0;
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

namespace {
constexpr const char* kTaskListQueue = "/tidList";
constexpr int kTaskListDepth = 120;
constexpr size_t kTaskListRecordSize = 72;

Platform::MSG_Q_ID OpenTaskList(bool create)
{
    const Platform::MSG_Q_ID id = Platform::msgQOpen(kTaskListQueue, kTaskListDepth, kTaskListRecordSize,
                                                     Platform::MSG_Q_PRIORITY, create ? Platform::OM_CREATE : 0,
                                                     nullptr);
    return id == -1 ? 0 : id;
}

// A text field of 32 bytes: at most 31 characters and the zero.
void PutText(uint8_t* out, const char* text)
{
    const size_t n = text != nullptr ? strnlen(text, 31) : 0;
    if (n > 0)
        std::memcpy(out, text, n);
    out[n] = 0;
}

void PutU32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

bool PostRecord(Platform::MSG_Q_ID id, const char* name, int32_t processId, uint32_t taskId, const char* state)
{
    uint8_t r[kTaskListRecordSize] = {};
    PutText(r, name);
    PutU32(r + 32, static_cast<uint32_t>(processId));
    PutU32(r + 36, taskId);
    PutText(r + 40, state);
    return Platform::msgQSend(id, r, sizeof r, Platform::NO_WAIT, Platform::MSG_PRI_NORMAL) == Platform::OK;
}

const char* TaskState(const Platform::Abi::STaskInfo& info)
{
    if (info.suspended != 0)
        return "SUSPEND";
    if (info.pended != 0)
        return "PEND";
    if (info.delayed != 0)
        return "DELAY";
    return "READY";
}
} // namespace

bool TraceReadTaskList(std::vector<STaskListRecord>& records)
{
    const Platform::MSG_Q_ID id = OpenTaskList(false);
    if (id == 0)
        return false;
    const int waiting = Platform::msgQNumMsgs(id);
    for (int i = 0; i < waiting; ++i) {
        uint8_t r[kTaskListRecordSize] = {};
        if (Platform::msgQReceive(id, r, sizeof r, Platform::NO_WAIT) != static_cast<int>(kTaskListRecordSize))
            continue;
        STaskListRecord rec;
        rec.name.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 32));
        rec.processId = static_cast<int32_t>(GetU32(r + 32));
        rec.taskId = GetU32(r + 36);
        rec.state.assign(reinterpret_cast<const char*>(r + 40), strnlen(reinterpret_cast<const char*>(r + 40), 32));
        records.push_back(std::move(rec));
    }
    Platform::msgQClose(id);
    return true;
}

bool TracePublishTaskList(bool& ownList)
{
    Platform::MSG_Q_ID id = OpenTaskList(false);
    if (id == 0) {
        // No other process of the relay keeps the list: this process does.
        id = OpenTaskList(true);
        if (id == 0)
            return false;
        ownList = true;
    }
    bool ok = true;
    if (ownList) {
        uint8_t scratch[kTaskListRecordSize];
        while (Platform::msgQReceive(id, scratch, sizeof scratch, Platform::NO_WAIT) >= 0) {
        }
        ok = PostRecord(id, "DARU", Platform::getpid(), 0, "RUNNING");
        Platform::TASK_ID tasks[kTaskListDepth - 1];
        const int total = Platform::taskIdListGet(tasks, kTaskListDepth - 1);
        const int count = total < kTaskListDepth - 1 ? total : kTaskListDepth - 1;
        for (int i = 0; ok && i < count; ++i) {
            Platform::Abi::STaskInfo info{};
            if (Platform::taskInfoGet(tasks[i], &info) != Platform::OK)
                continue;   // ended meanwhile
            info.name[sizeof info.name - 1] = '\0';
            ok = PostRecord(id, info.name, -1, static_cast<uint32_t>(tasks[i]), TaskState(info));
        }
    }
    Platform::msgQClose(id);
    return ok;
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
