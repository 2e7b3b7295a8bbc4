#include "CMmsStartManager.h"

#include "CAcsiAssociationSessions.h"
#include "CBoardWaitTask.h"
#include "CIec61850Diagnosis.h"
#include "CModBase.h"
#include "Clink_SCSM.h"
#include "CMmsRequests.h"
#include "MmsLeafFunctions.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "GooseDirectory.h"
#include "GoosePort.h"
#include "GoosePublisher.h"
#include "GooseStart.h"
#include "MmsFirstGi.h"
#include "MmsMappingServices.h"
#include "MmsOwnObjects.h"
#include "MmsSignals.h"
#include "SoftwareComponent.h"
#include "StartHooks.h"
#include "Task.h"
#include "Tick.h"

#include <new>


namespace MMS {

namespace P = Platform;

namespace {

const char* TextOf(std::int32_t id)
{
    if (id == 0) return "";
    const char* t = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetBufferFromStringId(id);
    return t ? t : "";
}

} // namespace

TAppSettings MmsReadComObjSettings(std::int32_t instance, std::int32_t key)
{
    TAppSettings out;
    KOR_COM::ModBase::CModBase* base = KOR_COM::ModBase::CModBase::GetInstance();
    if (!base) return out;
    KOR_COM::ModBase::CComObjParser& parser = base->GetComObjParser();
    KOR_COM::ModBase::CComObject* object = parser.FindObject(key, instance);
    if (!object) object = parser.FindObject(instance, key);
    if (!object) return out;
    for (const auto* e = object->GetNextEntry(nullptr); e; e = object->GetNextEntry(e))
        out.push_back({e->type, TextOf(e->Key), TextOf(e->NumIdPath), TextOf(e->Value)});
    return out;
}

std::uint64_t CMmsApplication::NowMs()
{
    return P::tick64Get() * 1000u / static_cast<std::uint64_t>(P::sysClkRateGet());
}

CMmsApplication::CMmsApplication(SStartEnvironment env)
    : m_env(std::move(env)), m_limits([] {
          MmsKit::SKitLimits l;
          l.ApplyDefaults();
          return l;
      }()),
      m_types(m_limits.maxDynamicTypes), m_vmd(m_limits)
{
}

CMmsApplication::~CMmsApplication()
{
    Stop();
    EndServer();
}

void CMmsApplication::EndServer()
{
    MmsRemoveSignalTargets();
    // Sessions still to be closed are closed by the task before it ends or
    // left to the main board's time-out.
    if (m_indications) m_indications->UseWaitTask(nullptr);
    m_waitTask.reset();
    m_requests.reset();
    // The report timers go before the main task whose pipe they post to.
    m_controlBlocks.Destroy();
    m_main = nullptr;
    m_mainOwner.reset();
    m_indications.reset();
    m_assocSessions.reset();
    // The hook holds this application's health setter.
    if (m_env.health) MmsSetHealthHook(nullptr);
    if (m_mappingSession != 0 && m_env.sessions != nullptr) m_env.sessions->CloseSession(m_mappingSession);
    m_mappingSession = 0;
    for (int& fd : m_ethernet) {
        if (fd >= 0) P::close(fd);
        fd = -1;
    }
}

void CMmsApplication::Stop()
{
    m_stop = true;
    if (CMmsMainTask* main = m_main.load()) main->Stop();
}

int CMmsApplication::Run()
{
    if (m_directory.OpenParDB(m_env.settings) != 0) {
        CallError(3986, 0, 100, "CMmsMainTask: mmsserver_init failed");
        return -1;
    }
    // The diagnosis takes its report slots from the opened directory; without it the server still runs.
    if (CIec61850Diagnosis::GetInstance().Init(m_env.diagNode ? m_env.diagNode() : nullptr) != 0)
        P::printf("ERROR (IEC61850 Diagnosis) - Diagnosis for IEC61850 couldn't be initialized\n");
    if (m_directory.LoadParDB(m_vmd, m_types) != 0) {
        CallError(3986, 0, 100, "CMmsMainTask: mmsserver_init failed");
        return -1;
    }
    m_mapping.SetEdition(CMmsObjectDirectory::GetEdition());
    if (m_mapping.Build(m_directory.ParDb().GetImage(), m_vmd) < 0) {
        CallError(3986, 0, 100, "CMmsMainTask: mmsserver_init failed");
        return -1;
    }
    // The directory's GOOSE publishers and subscriptions; they start after the first GI.
    Goose::SetGoEdition(CMmsObjectDirectory::GetEdition());
    Goose::GooseLoadDirectoryOnce(m_directory.ParDb().GetImage(), m_vmd);
    m_mapping.Slots().SetFirstGiHandler(MmsFirstGiCompleted);
    for (int i = 0; i < 2; ++i)
        m_ethernet[i] = P::open(Goose::kGooseLinkDevices[i], P::Abi::kORdWr | P::Abi::kONonBlock, 0);
    if (m_ethernet[0] < 0 || m_ethernet[1] < 0) {
        CallError(5427, 0, 100, "Unable to open ethernet devices.");
        P::printf("ERROR Unable to open ethernet devices.\n");
    }
    if (m_env.health) MmsSetHealthHook(m_env.health);

    if (m_env.sessions) m_assocSessions = std::make_unique<CAcsiAssociationSessions>(*m_env.sessions);
    else {
        // Without a session manager every association runs on the fixed
        // session; with none (0) associations are refused.
        class CFixed : public IAssociationSessions {
        public:
            explicit CFixed(std::uint32_t id) : m_id(id) {}
            std::uint32_t Open(const char*, std::uint32_t) override { return m_id; }
            bool StartRefresh(std::uint32_t, std::uint32_t) override { return true; }
            void Close(std::uint32_t) override {}

        private:
            std::uint32_t m_id;
        };
        m_assocSessions = std::make_unique<CFixed>(m_env.fixedSession);
    }
    m_indications = std::make_unique<CMmsIndications>(SIdentitySettings{}, *m_assocSessions);
    // What waits for the main board waits in its own task; its wake is a
    // request-pipe message, and every pass looks as well.
    m_waitTask = std::make_unique<CBoardWaitTask>();
    if (m_waitTask->Start([this] {
            if (CMmsMainTask* main = m_main.load()) main->PostRequest({kRequestBoardAnswer, nullptr});
        }) != 0)
        m_waitTask.reset();
    if (m_env.sessions) m_indications->UseWaitTask(m_waitTask.get());

    SMainTaskParts parts;
    parts.vmd = &m_vmd;
    parts.types = &m_types;
    parts.user = m_indications.get();
    parts.transport.port = m_env.port;
    parts.maxAssociations = m_directory.GetMaxDynamicAssociation();
    // ACSE start: the local address the clients reach, from the
    // application's settings over the stack's defaults.
    SLocalAddress local = LocalAddressOf(parts.kit.local);
    m_directory.SetLocalAddress(m_env.settings, &local);
    ApplyLocalAddress(local, parts.kit.local);
    parts.transport.acceptClients = [] { return MmsIsFirstGiDone() != 0; };
    // An unbuffered report that finds no free send buffer is not sent now
    // (its changes go with the next one): room for a burst of reports from
    // a flood of changes at the main board.
    parts.kit.sendBuffersPerConnection = 32;
    parts.serverRunning = m_env.serverRunning;
    parts.initialised = m_env.initialised;
    parts.serving = [this] {
        StartFileTransfer();
        StartServing();
    };
    parts.pass = [this] { Pass(); };
    parts.signals = [this] {
        SSignalTargets targets;
        targets.mapping = &m_mapping;
        targets.server = [this]() -> MmsKit::Server::CMmsServer* {
            CMmsMainTask* main = m_main.load();
            return main ? main->Server() : nullptr;
        };
        targets.transportInUse = [this]() -> std::size_t {
            CMmsMainTask* main = m_main.load();
            return main && main->Transport() ? main->Transport()->ConnectionsInUse() : 0;
        };
        MmsInstallSignalHandler(targets);
    };
    parts.nextWaitMs = [this] { return m_mapping.NextServiceInMs(NowMs()); };
    parts.discarded = [this] { return m_mapping.DroppedCount(); };
    parts.request = [this](const SRequestMessage& m) { CompleteRequest(m); };
    // A report from the main board wakes "tIEC8" at once; the pass then
    // writes it into the MMS variables.
    parts.update = [](void*) {};
    m_mapping.SetQueuedHook([this] {
        if (CMmsMainTask* main = m_main.load()) main->PostUpdate(nullptr);
    });
    // Changes written by the mapping go to the report control blocks, which
    // send when the internal report has been applied; a block whose timer
    // fired comes back through the report pipe.
    m_mapping.SetChangeHook([this](const SMappingEntry& entry, std::uint32_t element, std::uint8_t reason) {
        m_controlBlocks.ValueChanged(entry, element, reason);
    });
    m_mapping.SetFlushHook([this] { m_controlBlocks.Flush(); });
    m_mapping.SetLossHook([] { MmsReports::mvl61850_brcb_changes_lost(); });
    parts.report = [](void* block) { MmsReports::mvl61850_rpt_service(static_cast<MmsReports::RptCtrl*>(block)); };
    m_mainOwner = std::make_unique<CMmsMainTask>(std::move(parts));
    m_main = m_mainOwner.get();
    if (m_stop) return 0;
    return m_mainOwner->MmsMainLoop();
}

void CMmsApplication::StartForwarding()
{
    CMmsMainTask* main = m_main.load();
    if (main == nullptr || main->Server() == nullptr) return;
    MmsInstallGeneralLeaves(*main->Server());
    SRequestHost host;
    host.server = main->Server();
    host.image = &m_directory.ParDb().GetImage();
    host.edition = CMmsObjectDirectory::GetEdition();
    host.sessionOf = [this](int conn) { return m_indications->SessionOf(conn); };
    host.findBySession = [this](std::uint32_t session) { return m_indications->FindBySession(session); };
    host.post = [main](std::int32_t kind, void* object) { return main->PostRequest({kind, object}); };
    // A client's read of a setting-group control block that finds new
    // values reports the change like the periodic read does.
    host.settingGroupChanged = [this](const std::vector<std::uint8_t>& sgcb) {
        m_mapping.NotifySettingGroupChange(sgcb.data(), static_cast<std::uint32_t>(sgcb.size()));
    };
    host.gooseEnable = [](const std::string& gocbRef, bool enabled) {
        Goose::iecGoosePubSetEnabled(Goose::iecGoosePubFindByRef(gocbRef.c_str()), enabled);
    };
    m_requests = std::make_unique<CMmsRequests>(std::move(host));
    CMmsRequests::SetInstance(m_requests.get());
}

void CMmsApplication::CompleteRequest(const SRequestMessage& m)
{
    if (m.kind == kRequestBoardAnswer) {
        BoardAnswers();
        return;
    }
    if (!m_requests) return;
    if (m.kind == 1) m_requests->CompleteItem(m.object);
    else if (m.kind == 2) m_requests->CompleteCommandTermination(m.object);
}

void CMmsApplication::StartFileTransfer()
{
    auto files = std::make_unique<CComtradeService>(m_main.load()->FilePipe(), SComtradeCalls::Module());
    // Without the task the file services answer "file: other"; the rest serves.
    if (files->Start(*m_indications, [this](std::uint32_t session) { m_assocSessions->Close(session); }) != 0) {
        CallError(2813, 0, 100, "MMS: FileTransfer initialization failed.");
        P::printf("ERROR (MMS_FILET) - FileTransfer initialization failed.\n");
        return;
    }
    m_fileTransfer = std::move(files);
    P::printf("SUCCESS (MMS_FILET) - FileTransfer successfully initialized\n");
}

void CMmsApplication::StartServing()
{
    StartForwarding();
    SControlBlockEnvironment blocks;
    blocks.server = m_main.load()->Server();
    blocks.vmd = &m_vmd;
    blocks.types = &m_types;
    blocks.edition = CMmsObjectDirectory::GetEdition();
    blocks.postReport = [this](void* block) {
        CMmsMainTask* main = m_main.load();
        return main != nullptr && main->PostReport(block);
    };
    m_controlBlocks.Create(m_directory.ParDb().GetImage(), blocks);
    TracePrintf("IEC8: Starting General Interrogation...");
    SOwnObjectSettings own;
    MmsReadOwnObjectSettings(&m_env.settings, own);
    CSessionManager* sessions = m_env.sessions;
    const std::uint32_t fixed = m_env.fixedSession;
    COwnObjectWriter writer(
        [sessions, fixed](const char* name, int timeoutMs) -> std::int32_t {
            if (!sessions) return static_cast<std::int32_t>(fixed);
            CSession* s = sessions->OpenSession(name, static_cast<std::uint32_t>(timeoutMs), 0);
            return s && s->IsValid() ? static_cast<std::int32_t>(s->GetId()) : 0;
        },
        [sessions](std::int32_t id) {
            if (sessions && id != 0) sessions->CloseSession(static_cast<std::uint32_t>(id));
        });
    writer.WriteOwnObjects(own);

    m_mappingSession = sessions ? 0 : fixed;
    if (sessions) {
        CSession* s = sessions->OpenSession(kMappingSessionName, kMappingSessionTimeoutMs, 0);
        if (s && s->IsValid()) m_mappingSession = s->GetId();
    }
    m_enabler = std::make_unique<CAcsiReportEnabler>(static_cast<std::int32_t>(m_mappingSession), m_mapping);
    m_enablerRef.target = m_enabler.get();
    // The Health summaries go to the main board as own objects; the setting
    // groups are read under the mapping's session.
    // The setting-group reads wait for the main board in the wait task.
    TOffloadWait offload;
    if (m_waitTask)
        offload = [this](std::function<void()> wait, std::function<void()> then) {
            m_waitTask->Run(std::move(wait), std::move(then));
        };
    MmsAttachMappingServices(m_mapping, [this] { return static_cast<std::int32_t>(m_mappingSession); }, writer,
                             kSgcbReadTimeoutMs, offload);
    m_mapping.SetChannelLiveWriter([](bool live, const IEC61850::tCompressedPath& reference, const char* sessionName,
                                      std::uint32_t validity, std::uint32_t timeoutMs) {
        KOR_COM::ModBase::CModBase* base = KOR_COM::ModBase::CModBase::GetInstance();
        if (base == nullptr) return -1;
        KOR_COM::ModBase::SChannelLive record;
        record.live = live;
        record.path = reference;
        record.sessionName = sessionName;
        record.quality = validity;
        record.timeoutMs = timeoutMs;
        return base->SetChannelLive(record);
    });
    m_serving = true;
    m_mapping.Init(m_env.settings, NowMs());
}

void CMmsApplication::BoardAnswers()
{
    if (m_waitTask) m_waitTask->RunDone();
}

void CMmsApplication::Pass()
{
    // A job whose wake found the request pipe full is taken here.
    BoardAnswers();
    const std::uint64_t now = NowMs();
    m_mapping.ProcessQueued(now);
    // After the queue: reports that came before a loss are applied first,
    // so the marks of the loss are the last word until fresh values come.
    WatchComLink(now);
    // The setting groups are polled once the first GI has brought the
    // directory up to date.
    if (m_serving && MmsIsFirstGiDone()) m_mapping.PollSettingGroups(now);
    if (!m_gooseStarted && MmsIsFirstGiDone()) {
        // A GOOSE start that fails (no interface, no channel) leaves MMS running.
        const int result = m_env.gooseStart ? m_env.gooseStart() : Goose::GooseStart();
        if (result != 0) CallError(5824, 0, 100, "CMmsMainTask: Starting GOOSE failed!");
        m_gooseStarted = true;
        UpdateChannelLive(true);
    } else if (m_gooseStarted) {
        UpdateChannelLive(false);
    }
}

void CMmsApplication::WatchComLink(std::uint64_t nowMs)
{
    if (!m_serving || !m_env.comLinkState) return;
    std::uint32_t connects = 0;
    const bool up = m_env.comLinkState(connects);
    if (!m_linkKnown) {
        m_linkKnown = true;
        m_linkUp = up;
        m_linkConnects = connects;
        return;
    }
    const bool lost = m_linkUp && (!up || connects != m_linkConnects);
    if (lost) {
        // Nothing the main board sends reaches the MMS variables now: what
        // they hold is old, and a client must see it.
        const int marked = m_mapping.MarkAllQuestionable();
        P::printf("IEC8: ComLink to the main board lost - %d values marked questionable (oldData) until fresh "
                  "values come\n",
                  marked);
        m_linkUp = false;
    }
    if (up && connects != m_linkConnects) {
        m_linkConnects = connects;
        m_linkUp = true;
        m_relinkDue = true;
        m_relinkAttemptMs = 0;
    }
    if (!m_relinkDue || !up) return;
    // The session may be refused while the message link is still coming
    // back: tried again every second.
    if (m_relinkAttemptMs != 0 && nowMs < m_relinkAttemptMs + 1000) return;
    m_relinkAttemptMs = nowMs;
    if (!ReopenMappingSession()) return;
    m_relinkDue = false;
    P::printf("IEC8: ComLink to the main board back - session IEC61850Mapping opened again, internal reports "
              "enabled again with their GIs\n");
    m_mapping.Slots().Relink(nowMs);
}

bool CMmsApplication::ReopenMappingSession()
{
    CSessionManager* sessions = m_env.sessions;
    if (sessions == nullptr) return true;  // the fixed session stays
    // A lost message link has reset the sessions; one that is still valid
    // is closed, so that the main board ends its reports with it.
    if (m_mappingSession != 0 && sessions->IsSessionValid(m_mappingSession)) sessions->CloseSession(m_mappingSession);
    CSession* s = sessions->OpenSession(kMappingSessionName, kMappingSessionTimeoutMs, 0);
    if (s == nullptr || !s->IsValid()) return false;
    m_mappingSession = s->GetId();
    if (m_enabler) m_enabler->SetSession(static_cast<std::int32_t>(m_mappingSession));
    TracePrintf("CMmsMapping::Init Creation of Session ID succeeded!");
    return true;
}

void CMmsApplication::UpdateChannelLive(bool always)
{
    std::uint8_t link = 0, valid = 0;
    if (Goose::GooseLinkState(m_ethernet[0], m_ethernet[1], link, valid) == 0 && !always) return;
    m_mapping.UpdateChannelLive(link != 0, valid != 0, m_env.settings);
}

CMmsStartManager* CMmsStartManager::GetInstance()
{
    // Lives until the process ends: tasks may hold the directory to the last.
    static CMmsStartManager* const manager = [] {
        auto* m = new (std::nothrow) CMmsStartManager;
        if (m == nullptr) CallError(1938, 0, 100, "CMmsStartManager: New operator failed for CMmsStartManager");
        return m;
    }();
    return manager;
}

CMmsObjectDirectory* CMmsStartManager::GetObjectDirectory() { return m_app ? &m_app->Directory() : nullptr; }

int CMmsStartManager::Start(std::int32_t instance, std::int32_t key, void* info)
{
    if (info == nullptr) return -1;
    m_instance = instance;
    m_key = key;
    auto* component = static_cast<KOR_COM::ModBase::SSoftwareComponent*>(info);
    component->valid = 1;
    component->name = "IEC61850";
    component->version = "01.11.01.995 - Debug";
    component->value1 = 80;
    component->value2 = 227;
    component->value3 = 4;
    SStartEnvironment env;
    env.settings = MmsReadComObjSettings(instance, key);
    env.sessions = CSessionManagerCom::GetInstance();
    env.serverRunning = [] { return KOR_COM::ModBase::CModBase::IsServerRunning(false); };
    env.diagNode = [instance] { return KOR_COM::ModBase::CModBase::GetProtocolDiagNode("IEC61850_8_1", instance); };
    env.comLinkState = [](std::uint32_t& connects) {
        const KOR_COM::SCSM::Clink_SCSM& comLink = KOR_COM::SCSM::Clink_SCSM::GetInstance();
        connects = comLink.GetConnectCount();
        return comLink.IsConnected();
    };
    // The application's health object carries its ComObj key as name and
    // its instance as channel.
    env.health = [instance, key](int health) {
        KOR_COM::ModBase::CModBase::GetInstance()->setHealth(key, instance, health, 0);
    };
    return StartWith(std::move(env));
}

int CMmsStartManager::StartWith(SStartEnvironment env)
{
    if (m_started.load()) return 0;
    env.initialised = [this] { InitialisationEnded(kInitialised); };
    // A start after a stop serves a new application; the ended one stays.
    if (m_app) m_ended.push_back(std::move(m_app));
    m_app.reset(new (std::nothrow) CMmsApplication(std::move(env)));
    if (!m_app) {
        CallError(2110, 0, 100, "CMmsStartManager: CMmsObjectDirectory could not be created");
        return -1;
    }
    if (!m_task) {
        m_task.reset(new (std::nothrow) CMainTask(*this));
        if (!m_task) {
            CallError(1935, 0, 100, "CMmsStartManager: CMmsMainTask could not be created");
            return -1;
        }
    } else if (m_task->Started()) {
        // The task of an earlier start has left its body: a new one runs
        // this application; the old object stays with its ended application.
        m_endedTasks.push_back(std::move(m_task));
        m_task.reset(new (std::nothrow) CMainTask(*this));
        if (!m_task) {
            CallError(1935, 0, 100, "CMmsStartManager: CMmsMainTask could not be created");
            return -1;
        }
    }
    m_running = true;
    m_stopping = false;
    m_initialisation = kInitialising;
    if (m_task->Launch() != 0) {
        CallError(1937, 0, 100, "CMmsStartManager: CMmsMainTask could not be initialized properly");
        m_running = false;
        return -1;
    }
    // The application is launched only when its server can serve: a task
    // that runs but could not load its object directory (or start its
    // pipes, transport or kit) is a failed start.
    if (!WaitInitialised()) {
        CallError(1937, 0, 100, "CMmsStartManager: CMmsMainTask could not be initialized properly");
        return -1;
    }
    m_started = true;
    return 0;
}

void CMmsStartManager::InitialisationEnded(EInitialisation outcome)
{
    int expected = kInitialising;
    if (m_initialisation.compare_exchange_strong(expected, outcome)) m_initialisationEnded.Give();
}

bool CMmsStartManager::WaitInitialised()
{
    const std::uint64_t rate = static_cast<std::uint64_t>(P::sysClkRateGet());
    const std::uint64_t deadline = P::tick64Get() + static_cast<std::uint64_t>(kInitialisationWaitMs) * rate / 1000u;
    // A give left over from an earlier start only makes the loop look again.
    while (m_initialisation.load() == kInitialising) {
        const std::uint64_t now = P::tick64Get();
        if (now >= deadline) break;
        m_initialisationEnded.Take(static_cast<int>((deadline - now) * 1000u / rate) + 1);
    }
    if (m_initialisation.load() == kInitialised) return true;
    int expected = kInitialising;
    if (m_initialisation.compare_exchange_strong(expected, kInitialisationFailed)) {
        // Still initialising: it may end later, but it will not serve.
        P::printf("CMmsStartManager: the MMS server's initialisation did not end within %d s\n",
                  kInitialisationWaitMs / 1000);
        m_stopping = true;
        m_app->Stop();
    }
    return false;
}

int CMmsStartManager::CMainTask::Launch()
{
    if (m_startedByte != 0) return 0;
    if (Init("tIEC8") != 0) {
        CallError(1933, 0, 100, "CMmsMainTask: Initialization of mms main task failed");
        return -1;
    }
    if (Start() != 0) {
        CallError(1934, 0, 100, "CMmsMainTask: Mms main task could not be started");
        return -1;
    }
    m_startedByte = 1;
    return 0;
}

void CMmsStartManager::CMainTask::Run()
{
    CMmsStartManager& manager = m_manager;
    manager.m_app->Run();
    // The loop ends only when the start failed or a stop asked for it.
    if (!manager.m_stopping.load()) {
        SetExitStatus(-1);
        CallError(1936, 0, 100, "CMmsMainTask: Mms main task exited abnormally");
    }
    // A body that returns before its server was initialised has failed its start.
    manager.InitialisationEnded(kInitialisationFailed);
    manager.m_running = false;
}

int CMmsStartManager::Stop()
{
    if (!m_app || !m_started.load()) return 0;
    m_stopping = true;
    m_app->Stop();
    while (m_running) P::taskDelay(1);
    m_app->EndServer();
    m_started = false;
    return 0;
}

} // namespace MMS

int IEC61850_8_1_StartApp(std::int32_t instance, std::int32_t key, void* info)
{
    MMS::CMmsStartManager* manager = MMS::CMmsStartManager::GetInstance();
    return manager ? manager->Start(instance, key, info) : -1;
}

int IEC61850_8_1_StopApp()
{
    MMS::CMmsStartManager* manager = MMS::CMmsStartManager::GetInstance();
    return manager ? manager->Stop() : -1;
}
