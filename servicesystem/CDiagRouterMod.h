#pragma once
// The diagnosis router: serves the main board's diagnosis requests.
//
// The first part of a path chooses the tree: a prefix of "DARU" this
// process's tree, a prefix of "Kernel" the kernel process's, reached over
// the shared queues "/KrnlSrvQ", "/recDataQ" and "/recNodeQ"; an empty path
// names the virtual top with the two roots. The router keeps the node of
// the last GetNodeRequest for the following copies (by path, looked up
// again under the tree lock each time, so a folder that went away is never
// touched). Every wait for the kernel is bounded; a missing answer makes
// the operation fail.
//
// Runs in the tunnel's handler task only. Text buffers are 80 bytes.
#include <cstddef>
#include <cstdint>

#include "CQueuePort.h"

namespace ServiceSystem {

class CWatchAgent;

class CDiagRouterMod {
public:
    static constexpr size_t kTextSize = 80;
    // eRouteNone: the empty path (the virtual top); eRouteUnknown: a first part
    // that names neither tree.
    enum ERoute { eRouteNone = 0, eRouteDaru = 1, eRouteKernel = 2, eRouteUnknown = 3 };

    CDiagRouterMod();
    virtual ~CDiagRouterMod() = default;

    static CDiagRouterMod& GetInstance();

    virtual bool GetNodeRequest(int32_t location, const char* path, bool diagnosisOnly, int32_t* varCount,
                                int32_t* nodeCount);
    virtual bool CopySubnodeData(int32_t location, char* name, int16_t* subnodeCount, int16_t* varCount,
                                 int16_t* paramFirst, int16_t* paramSecond);
    virtual bool CopyVarData(int32_t location, char* name, char* value, int32_t* type, int32_t* access,
                             char* firstText, char* secondText, int16_t* param1Low, int16_t* param1High,
                             int16_t* param2Low, int16_t* param2High);
    virtual bool GetVar(int32_t location, const char* path, const char* name, char* value);
    // Writes at most maxTexts texts (each cut to textSize) into slots of kTextSize bytes.
    virtual bool GetNodeValues(int32_t location, const char* path, int32_t textSize, char (*texts)[kTextSize],
                               int32_t maxTexts, int32_t* count);
    virtual bool SetVar(int32_t location, const char* path, const char* name, const char* value);

    // Route of a path and the path inside the chosen tree.
    static ERoute Route(const char* path, char* rest, size_t restSize);

    // How long kernel answers are awaited (counts, records, texts, results).
    void SetKernelWaitMs(int ms) { m_KernelWaitMs = ms; }

private:
    bool OpenKernelQueues();
    int SendToKernel(int32_t subCommand);
    // Waits (bounded) until the kernel's service task has taken the
    // parameters it was given on "/recDataQ", so that reading the answer
    // from the same queue never takes a parameter back.
    bool WaitParamsTaken(int posted);
    CWatchAgent* CurrentFolder();

    CQueuePort m_DataQ;
    CQueuePort m_KernelQ;
    CQueuePort m_NodeQ;
    char m_Path[kTextSize] = {};
    int32_t m_NodeCount = -1;
    int32_t m_VarCount = -1;
    ERoute m_Route = eRouteNone;
    int32_t m_VarCursor = 0;
    int32_t m_NodeCursor = 0;
    bool m_DiagnosisOnly = false;
    bool m_HaveNode = false;
    int m_KernelWaitMs = 1000;
};

} // namespace ServiceSystem
