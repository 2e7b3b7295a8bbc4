// Fuzz entry for the records that reach the service system over the queues
// shared with the other processes of the relay.
//
// Input: byte 0 chooses what runs, byte 1 a path; the rest is a list of
// records, each a target byte, a length byte and that many bytes.
//   0, 1  a node request of the kernel route (diagnosis only, or all) and
//         the copies of its folders and variables
//   2     a variable read of the kernel route
//   3     the node values of the kernel route
//   4     a variable write of the kernel route
//         For 0 to 4 a stand-in kernel service task takes the request's
//         parameters and answers with the records: target even on
//         "/recNodeQ", odd on "/recDataQ".
//   5     error records of other processes on "/ErrorMQ", forwarded
//   6     a diagnosis request served by this process's service task: the
//         records are its parameters (sub-command from the path byte)
// Whatever the records hold, nothing faults, texts handed on stay within
// their buffers and every operation ends within its bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "CDiagRouterMod.h"
#include "CQueuePort.h"
#include "CServiceTask.h"
#include "CWatchAgent.h"
#include "ComOs.h"
#include "InProcessHost.h"
#include "WatchVars.h"

using namespace ServiceSystem;

namespace {

struct SRecord {
    bool nodeQueue;
    std::vector<uint8_t> bytes;
};

std::mutex g_Lock;
std::vector<SRecord> g_Answers;

void CheckText(const char* text, size_t size)
{
    if (text != nullptr && strnlen(text, size) >= size)
        std::abort();
}

// The kernel's service task: takes the parameters of each request, then
// posts the answers of the current input (runs until the process ends).
void KernelTask(void*)
{
    CQueuePort requests, nodes, data;
    requests.Open("/KrnlSrvQ", SServiceMsg::kSize, 50, true);
    nodes.Open("/recNodeQ", 122, 50, true);
    data.Open("/recDataQ", 120, 50, true);
    for (;;) {
        uint8_t bytes[SServiceMsg::kSize];
        SServiceMsg msg;
        if (requests.Receive(bytes, sizeof bytes, 50) <= 0 || !msg.Decode(bytes, sizeof bytes))
            continue;
        const int params[] = {0, 1, 1, 2, 1, 3};
        const int count = msg.parameter >= 1 && msg.parameter <= 5 ? params[msg.parameter] : 0;
        char text[80];
        for (int i = 0; i < count; ++i)
            ReceiveText(msg.parameter == 4 ? nodes : data, text, sizeof text, 100);
        std::lock_guard<std::mutex> lock(g_Lock);
        for (const SRecord& r : g_Answers)
            (r.nodeQueue ? nodes : data).Send(r.bytes.data(), r.bytes.size(), CQueuePort::kNoWait, false);
    }
}

void PushError(int32_t, int32_t, int32_t, int32_t, const char* moduleName, const char* taskName, const char* text)
{
    CheckText(moduleName, 32);
    CheckText(taskName, 32);
    CheckText(text, 512);
}

const char* const kPaths[] = {"Kernel", "Kernel.Tasks", "K.Tasks.Sub", "Kern.", "Kernel.a.b.c.d.e.f.g.h"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CDiagRouterMod* router = [] {
        // The host's clock is moved by a task of its own, a tick every
        // 100 us: the router's waits for answers an input lacks (whole
        // ticks of 1/60 s on the real clock) end within about a
        // millisecond, so a missing answer costs no more than a present one.
        Host::SHostSettings settings = Host::SHostSettings::ForTests();
        settings.manualClock = true;
        Host::CKernel* kernel = &Host::BindInProcess(settings);
        std::thread([kernel] {
            for (;;) {
                kernel->AdvanceTicks(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }).detach();
        SetErrorPush(&PushError);
        // A small tree for the requests this process serves.
        CWatchAgent* tasks = GetRootFolder()->GetFolderWithOwner("Tasks", 0x0000FFFF, true);
        GetRootFolder()->GetFolderWithOwner("Tasks.Sub", 0x00020001, true);
        new CDiagVarUInt(tasks, "Load", 0x00050006, 0x00070008, 12);
        new CWatchUInt(tasks, "Level", "unit", "help", CBaseVar::eAccessWritable, 3);
        ComMessages::SpawnTask("tKrnlSrv", &KernelTask, nullptr);
        auto* r = new CDiagRouterMod();
        // Every wait of the router is a whole number of the host's ticks:
        // the waits are one tick and only a few records of a node are
        // copied.
        r->SetKernelWaitMs(1);
        return r;
    }();
    if (size < 2)
        return 0;
    const int op = data[0] % 7;
    const char* path = kPaths[data[1] % (sizeof kPaths / sizeof kPaths[0])];
    std::vector<SRecord> records;
    for (size_t at = 2; at + 2 <= size && records.size() < 64;) {
        const size_t length = data[at + 1];
        const size_t take = length < size - at - 2 ? length : size - at - 2;
        records.push_back({(data[at] & 1) == 0, std::vector<uint8_t>(data + at + 2, data + at + 2 + take)});
        at += 2 + take;
    }

    if (op <= 4) {
        {
            std::lock_guard<std::mutex> lock(g_Lock);
            g_Answers = records;
        }
        char name[CDiagRouterMod::kTextSize], value[CDiagRouterMod::kTextSize];
        char first[CDiagRouterMod::kTextSize], second[CDiagRouterMod::kTextSize];
        int32_t vars = 0, nodes = 0, type = 0, access = 0;
        int16_t a = 0, b = 0, c = 0, d = 0;
        switch (op) {
        case 0:
        case 1:
            if (router->GetNodeRequest(4, path, op == 0, &vars, &nodes)) {
                if (vars < 0 || nodes < 0)
                    std::abort();
                for (int32_t i = 0; i < nodes && i < 3; ++i)
                    if (router->CopySubnodeData(4, name, &a, &b, &c, &d))
                        CheckText(name, sizeof name);
                for (int32_t i = 0; i < vars && i < 3; ++i) {
                    if (router->CopyVarData(4, name, value, &type, &access, first, second, &a, &b, &c, &d)) {
                        CheckText(name, sizeof name);
                        CheckText(value, sizeof value);
                        CheckText(first, sizeof first);
                        CheckText(second, sizeof second);
                    }
                }
            }
            break;
        case 2:
            if (router->GetVar(4, path, "Load", value))
                CheckText(value, sizeof value);
            break;
        case 3: {
            static char texts[50][CDiagRouterMod::kTextSize];
            int32_t count = 0;
            if (router->GetNodeValues(4, path, CDiagRouterMod::kTextSize, texts, 50, &count)) {
                if (count < 0 || count > 50)
                    std::abort();
                for (int32_t i = 0; i < count; ++i)
                    CheckText(texts[i], sizeof texts[i]);
            }
            break;
        }
        case 4:
            router->SetVar(4, path, "Level", "5");
            break;
        }
    } else if (op == 5) {
        CQueuePort errors;
        errors.Open("/ErrorMQ", CServiceTask::kErrorRecordSize, 10, true);
        for (size_t i = 0; i < records.size() && i < 10; ++i) {
            // A record as long as it came, or stretched to the record size
            // with its bytes repeated.
            std::vector<uint8_t> record = records[i].bytes;
            if (records[i].nodeQueue && !record.empty())
                while (record.size() < CServiceTask::kErrorRecordSize)
                    record.push_back(record[record.size() % records[i].bytes.size()]);
            errors.Send(record.data(), record.size(), CQueuePort::kNoWait, false);
        }
        CServiceTask::GetInstance().ForwardErrorRecords();
        errors.Drain();
    } else {
        // Parameters as another process posts them, then the request.
        CQueuePort nodes, values;
        nodes.Open("/recNodeQ", 122, 100, true);
        values.Open("/recDataQ", 120, 100, true);
        const int32_t subCommand = 1 + data[1] % 5;
        const size_t wanted[] = {0, 1, 1, 2, 1, 3};
        for (size_t i = 0; i < wanted[subCommand]; ++i) {
            std::vector<uint8_t> text = i < records.size() ? records[i].bytes : std::vector<uint8_t>{0};
            if (text.size() > 120)
                text.resize(120);
            (subCommand == 4 ? nodes : values).Send(text.data(), text.size(), CQueuePort::kNoWait, false);
        }
        CServiceTask::GetInstance().HandleDiagMsg(subCommand);
        nodes.Drain();
        values.Drain();
    }
    return 0;
}
