// The IEC 61850-8-1 application: IEC61850_8_1_StartApp creates the start
// manager, which spawns the MMS main task "tIEC8". That task opens and loads
// the object directory into the kit's VMD store, builds the data mapping,
// starts the kit and the transport, waits until the start-up server reports
// RUNNING, writes the server's own objects and enables the six internal
// reports one after the other with their general interrogations. After
// "IEC8 First GI completed" the transport accepts clients and GOOSE starts.
#pragma once

#include "CAcsiReportEnabler.h"
#include "CBSemaphore.h"
#include "CBoardWaitTask.h"
#include "CComtradeService.h"
#include "CMmsControlBlocks.h"
#include "CMmsIndications.h"
#include "CMmsMainTask.h"
#include "CMmsMapping.h"
#include "CMmsObjectDirectory.h"
#include "CMmsRequests.h"
#include "CSessionManager.h"
#include "CTask.h"
#include "CWatchAgent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace MMS {

// What the server takes from the module: its ComObj settings, the session
// manager, the RUNNING flag and the health setter.
struct SStartEnvironment {
    TAppSettings settings;
    CSessionManager* sessions = nullptr;
    std::function<bool()> serverRunning;
    std::function<void(int health)> health;
    std::uint16_t port = 102;
    // Without a session manager: the session of the mapping's and the own
    // objects' calls (0: none).
    std::uint32_t fixedSession = 0;
    // The diagnosis folder of the protocol "IEC61850_8_1" (null or empty:
    // the server runs without its diagnosis tree).
    std::function<ServiceSystem::CWatchAgent*()> diagNode;
    // GOOSE start (0 ok); empty: the GOOSE part of the module.
    std::function<int()> gooseStart;
    // The ComLink to the main board: whether it is up, and the number of
    // connections made since start (a new one after a loss). Empty: not
    // watched.
    std::function<bool(std::uint32_t& connects)> comLinkState;
    // Called once in "tIEC8" when the server's initialisation has succeeded
    // (object directory loaded, mapping built, pipes, transport and kit up),
    // before the wait for RUNNING. The start manager fills it.
    std::function<void()> initialised;
};

// One running MMS server; every member belongs to "tIEC8".
class CMmsApplication {
public:
    static constexpr const char* kMappingSessionName = "IEC61850Mapping";
    // The mapping's session lives as long as the link: time-out 0 never
    // expires, so the internal reports it enabled are never ended by the
    // main board expiring an idle session.
    static constexpr std::uint32_t kMappingSessionTimeoutMs = 0;

    explicit CMmsApplication(SStartEnvironment env);
    ~CMmsApplication();
    CMmsApplication(const CMmsApplication&) = delete;
    CMmsApplication& operator=(const CMmsApplication&) = delete;

    // Task body of "tIEC8": -1 when the start fails, else returns after Stop().
    int Run();
    void Stop();
    // Once the task has left Run: ends the server's parts (requests, report
    // blocks, kit, transport, pipes, sessions); the directory, the mapping
    // and the VMD stay.
    void EndServer();
    // Null until the main task exists.
    CMmsMainTask* Main() { return m_main.load(); }
    CMmsObjectDirectory& Directory() { return m_directory; }
    CMmsMapping& Mapping() { return m_mapping; }
    MmsKit::CVmd& Vmd() { return m_vmd; }
    // Null until the start chain has begun.
    const CAcsiReportEnabler* Enabler() const { return m_enabler.get(); }

private:
    void StartServing();
    // The COMTRADE file services ("tIEC8Filt"), once the file pipe exists.
    void StartFileTransfer();
    // The leaf functions and the request bridge to the main board.
    void StartForwarding();
    void CompleteRequest(const SRequestMessage& m);
    // Runs the second parts of the wait task's finished jobs.
    void BoardAnswers();
    void Pass();
    // The link state of the Ethernet ports into ChLiv: always, or only on a change.
    void UpdateChannelLive(bool always);
    // Follows the ComLink: a loss marks the values that follow the main
    // board questionable and says so; a new connection opens the mapping's
    // session again and enables the internal reports again with their GIs.
    void WatchComLink(std::uint64_t nowMs);
    bool ReopenMappingSession();
    static std::uint64_t NowMs();

    SStartEnvironment m_env;
    MmsKit::SKitLimits m_limits;
    MmsKit::CTypeRegistry m_types;
    MmsKit::CVmd m_vmd;
    CMmsObjectDirectory m_directory;
    std::uint32_t m_mappingSession = 0;
    std::unique_ptr<CAcsiReportEnabler> m_enabler;
    class CEnablerRef : public IReportEnabler {
    public:
        IReportEnabler* target = nullptr;
        bool EnableReportWithGi(const SReportSlot& s) override { return target && target->EnableReportWithGi(s); }
        bool StartGi(const SReportSlot& s) override { return target && target->StartGi(s); }
    } m_enablerRef;
    CMmsMapping m_mapping{m_enablerRef};
    std::unique_ptr<IAssociationSessions> m_assocSessions;
    std::unique_ptr<CMmsIndications> m_indications;
    std::unique_ptr<CBoardWaitTask> m_waitTask;
    std::unique_ptr<CMmsRequests> m_requests;
    // Ends after the server that feeds it, before the sessions it closes.
    std::unique_ptr<CComtradeService> m_fileTransfer;
    std::unique_ptr<CMmsMainTask> m_mainOwner;
    std::atomic<CMmsMainTask*> m_main{nullptr};
    CMmsControlBlocks m_controlBlocks;
    std::atomic<bool> m_stop{false};
    bool m_gooseStarted = false;
    bool m_serving = false;  // the mapping's services are attached
    bool m_linkKnown = false;  // the ComLink's state has been looked at once
    bool m_linkUp = false;
    std::uint32_t m_linkConnects = 0;
    bool m_relinkDue = false;  // the ComLink is back; session and reports not yet renewed
    std::uint64_t m_relinkAttemptMs = 0;
    int m_ethernet[2] = {-1, -1};  // the ports' link-state devices
};

class CMmsStartManager {
public:
    // Created on first use and never freed (error 1938 when it cannot be had).
    static CMmsStartManager* GetInstance();
    // Creates the application (with the object directory) and the task
    // object, launches "tIEC8" under its task-table name once and waits
    // (at most kInitialisationWaitMs) until the server's initialisation has
    // ended; 0 only when it succeeded, else -1 after the error report of the
    // step that failed (2110, 1935, 1937). The main board is not waited
    // for: "tIEC8" waits for RUNNING after its initialisation. What was
    // created before a failure stays.
    int Start(std::int32_t instance, std::int32_t key, void* info);
    // The bound of a start's wait for the server's initialisation.
    static constexpr int kInitialisationWaitMs = 60000;
    // Ends the MMS server (the loop, the kit, the transport and the pipes)
    // and waits for "tIEC8" to leave its body; the directory, the mapping
    // and the task object stay, so that nothing holding them is left with a
    // dangling pointer. 0.
    int Stop();
    CMmsObjectDirectory* GetObjectDirectory();
    std::int32_t GetApplicationKey() const { return m_key; }
    std::int32_t GetApplicationInstance() const { return m_instance; }
    // Starts with the environment given (tests; the module's start reads it
    // from the module base).
    int StartWith(SStartEnvironment env);
    CMmsApplication* Application() { return m_app.get(); }

private:
    // Task "tIEC8" as a task-table task (the table's priority, options and stack).
    class CMainTask : public General::CTask {
    public:
        explicit CMainTask(CMmsStartManager& manager) : m_manager(manager) {}
        // Initialises and starts the task once: 0, or -1 after 1933 or 1934.
        int Launch();
        void Run() override;
        bool Started() const { return m_startedByte != 0; }

    private:
        CMmsStartManager& m_manager;
        std::uint8_t m_startedByte = 0;
    };

    // How the running start's initialisation ended.
    enum EInitialisation : int { kInitialising, kInitialised, kInitialisationFailed };
    // Records the outcome once (the first one counts) and wakes the start.
    void InitialisationEnded(EInitialisation outcome);
    // Waits for the outcome, at most kInitialisationWaitMs; true when the
    // server can serve. A start that times out asks "tIEC8" to end once its
    // initialisation returns.
    bool WaitInitialised();

    std::int32_t m_key = 0, m_instance = 0;
    std::unique_ptr<CMmsApplication> m_app;
    // Applications ended by Stop and replaced by a later start: kept, as
    // Stop keeps its objects.
    std::vector<std::unique_ptr<CMmsApplication>> m_ended;
    std::unique_ptr<CMainTask> m_task;
    std::vector<std::unique_ptr<CMainTask>> m_endedTasks;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_initialisation{kInitialising};
    General::CBSemaphore m_initialisationEnded{false};
};

// The application's ComObj object as settings (entry type, name, path text,
// value text); empty when there is none.
TAppSettings MmsReadComObjSettings(std::int32_t instance, std::int32_t key);

} // namespace MMS
