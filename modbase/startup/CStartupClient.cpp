#include "CStartupClient.h"

#include <cstring>

#include "CComDOHdf.h"
#include "CIpConfigUtils.h"
#include "CLogManager.h"
#include "CTaskDelay.h"
#include "CallError.h"
#include "IStartupEnvironment.h"
#include "MemMgmt.h"
#include "ModuleEntry.h"
#include "Socket.h"
#include "SystemTime.h"

namespace KOR_COM::ModBase {

namespace {
SStartupStateRecord g_Record;
std::atomic<bool> g_ServerRunning{false};
int g_CycleMs = 1000;
int g_ReplyWaitMs = 1000;
constexpr int kAckWaitMs = 60000;
constexpr std::uint32_t kRegisterAttempts = 4294967295u;

// Empty until given; lives for the process (the main task may wait on it to the end).
General::CBSemaphore& DcfParsedSemaphore() {
  static General::CBSemaphore* semaphore = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) General::CBSemaphore(false);
  return *semaphore;
}

void Sleep(int ms) { General::CTaskDelay().Delay(ms); }
}  // namespace

CStartupClient* CStartupClient::GetInstance() {
  static CStartupClient* instance = [] {
    CStartupClient* client = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) CStartupClient;
    if (client == nullptr) CallError(1445, 0, 100, "CStartupClient: New operator failed for CStartupClient");
    return client;
  }();
  return instance;
}

const SStartupStateRecord& CStartupClient::GetStartupStateRecord() { return g_Record; }

void CStartupClient::SetStartupStateRecord(std::uint32_t mode, std::uint32_t parameter1, std::uint32_t parameter2) {
  g_Record.deviceMode = mode;
  g_Record.modeParameter1 = parameter1;
  g_Record.modeParameter2 = parameter2;
}

int CStartupClient::WaitDcfParsed() { return DcfParsedSemaphore().Take(-1); }
int CStartupClient::SignalDcfParsed() { return DcfParsedSemaphore().Give(); }

bool CStartupClient::IsServerRunning(bool set) {
  if (set) g_ServerRunning.store(true);
  return g_ServerRunning.load();
}

void CStartupClient::SetTimingForTest(int cycleMs, int replyWaitMs) {
  g_CycleMs = cycleMs;
  g_ReplyWaitMs = replyWaitMs;
}

void CStartupClient::CleanUp() {
  delete m_ChannelA;
  delete m_ChannelB;
  m_ChannelA = nullptr;
  m_ChannelB = nullptr;
}

void CStartupClient::RefreshTraffic() { StartupEnvironment().ReadComLinkTraffic(m_Traffic[0], m_Traffic[1]); }

int CStartupClient::Init() {
  if (m_Initialized) return 0;
  KOR_COM::CIpConfigUtils* utils = KOR_COM::CIpConfigUtils::GetInstance();
  m_Traffic[0] = m_Traffic[1] = 0;
  std::uint32_t mainboard = 0;
  utils->GetMainboardComLinkAddress(&mainboard);
  m_MainboardAddress = Platform::htonl(mainboard);
  std::uint32_t own = 0;
  // Without an address for the location the channels bind the module's
  // address (the host's "any").
  if (utils->GetComLinkAddress(utils->GetModuleLocation(), &own) != 0) own = 0;

  if (m_Lock == nullptr) m_Lock = new (MemConsumer::COM_BASE, MemPool::NoDelete_C) General::CBSemaphore(true);
  m_ChannelA = new (MemConsumer::COM_BASE, MemPool::Common_C) CStartupChannel;
  if (m_ChannelA == nullptr) {
    CallError(1449, 0, 100, "CStartupClient: New operator failed for CStartupChannel");
    return -1;
  }
  if (m_ChannelA->Create(own, kPollPort, mainboard, CStartupChannel::kServerPort) != 0) {
    CallError(1515, 0, 100, "CStartupClient: Error initializing startup channel");
    CleanUp();
    return -1;
  }
  m_ChannelB = new (MemConsumer::COM_BASE, MemPool::Common_C) CStartupChannel;
  if (m_ChannelB == nullptr) {
    CallError(1526, 0, 100, "CStartupClient: New operator failed for CStartupChannel");
    CleanUp();
    return -1;
  }
  if (m_ChannelB->Create(own, kAckPort, mainboard, CStartupChannel::kServerPort) != 0) {
    CallError(1527, 0, 100, "CStartupClient: Error initializing startup channel");
    CleanUp();
    return -1;
  }
  if (Register() != 0) {
    CallError(1641, 0, 100, "CStartupClient: Unable to register at Server - Timed out!");
    CleanUp();
    return -1;
  }
  if (General::CTask::Init("tStartupCl") != 0) {
    CallError(1447, 0, 100, "CStartupClient: Initialization of client task failed");
    CleanUp();
    return -1;
  }
  // Set before the task runs, so that its own sends find the client ready.
  m_Initialized = true;
  if (Start() != 0) {
    m_Initialized = false;
    CallError(1448, 0, 100, "CStartupClient: Client task could not be started");
    CleanUp();
    return -1;
  }
  return 0;
}

int CStartupClient::Register() {
  if (!StartupEnvironment().AddModuleDetails()) CallError(3833, 0, 100, "Can not add module details to LNConfig!");
  CComDOHdf* hdf = CComDOHdf::GetInstance();
  CStartupMsgRegReq request;
  std::uint16_t length = 0;
  const char* text = hdf->GetPcbType(&length);
  CStartupMsg::SetText(request.m_PcbType, text, length);
  text = hdf->GetCnum(&length);
  CStartupMsg::SetText(request.m_Cnum, text, length);
  text = hdf->GetBfnum(&length);
  CStartupMsg::SetText(request.m_Bfnum, text, length);
  request.m_LocationCode = CStartupMsgRegReq::LocationCode(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation());
  request.m_FpgaPart1 = static_cast<std::uint32_t>(hdf->GetFpgaMajor());
  request.m_FpgaPart2 = static_cast<std::uint32_t>(hdf->GetFpgaMinor());
  request.m_FpgaPart3 = static_cast<std::uint32_t>(hdf->GetFpgaRevision());
  request.m_FpgaPart4 = static_cast<std::uint32_t>(hdf->GetFpgaBuild());
  request.m_ReleaseMinor = hdf->GetBoardReleaseMinor();
  request.m_ReleaseMajor = hdf->GetBoardReleaseMajor();

  TracePrintf("CStartupClient: Trying to register at server... (Timeout: %u s)", kRegisterAttempts);
  for (std::uint32_t attempt = 0; attempt < kRegisterAttempts; ++attempt) {
    const std::uint32_t start = SystemTime::GetZdatRz();
    m_ChannelA->Send(request);
    CStartupMsg* reply = nullptr;
    const int r = m_ChannelA->Receive(reply, g_ReplyWaitMs);
    if (r == 0 && reply->GetType() == CStartupMsg::kRegistrationReply) {
      const auto* registration = static_cast<const CStartupMsgRegReply*>(reply);
      TracePrintf("CStartupClient: Successfully registered at server");
      g_Record.deviceMode = registration->m_DeviceMode;
      g_Record.modeParameter1 = registration->m_ModeParameter1;
      g_Record.modeParameter2 = registration->m_ModeParameter2;
      g_Record.flag = registration->m_Flag != 0 ? 1 : 0;
      delete reply;
      // The main board may ask for the logs to be emptied (mode parameter
      // 1): main opened the logs before the communication start, and this
      // is the one place where the reply comes in, so phase 2 of the logs'
      // evaluation runs here, once per start, before the first level.
      if (auto* logs = FirmwareBase::ApplicationFramework::Log::CLogManager::GetInstanceIfExists())
        logs->EvaluateAll(2, g_Record.modeParameter1);
      return 0;
    }
    delete reply;
    // An error or another datagram ends the wait early: the request still
    // goes once a second.
    const std::uint32_t elapsed = SystemTime::GetZdatRz() - start;
    if (elapsed < static_cast<std::uint32_t>(g_ReplyWaitMs)) Sleep(g_ReplyWaitMs - static_cast<int>(elapsed));
  }
  return -1;
}

int CStartupClient::SetOwnState(std::uint32_t state, bool set) {
  if (!m_Initialized || state > kStartupStateCount) return -1;
  const std::uint32_t bit = StateBit(state);
  if (set) m_OwnStateMask.fetch_or(bit);
  else m_OwnStateMask.fetch_and(~bit);
  return 0;
}

int CStartupClient::SendAndAcknowledge(const CStartupMsg& message) {
  if (!m_Initialized) return -1;
  m_Lock->Take(-1);
  int result = -1;
  if (m_ChannelB->Send(message) == 0) {
    CStartupMsg* reply = nullptr;
    if (m_ChannelB->Receive(reply, kAckWaitMs) == 0 && reply->GetType() == CStartupMsg::kAcknowledge) result = 0;
    delete reply;
  }
  m_Lock->Give();
  return result;
}

int CStartupClient::SendDeviceModeRequest(std::uint32_t mode, std::uint32_t parameter1, std::uint32_t parameter2) {
  CStartupMsgDeviceMode request;
  request.m_DeviceMode = mode;
  request.m_ModeParameter1 = parameter1;
  request.m_ModeParameter2 = parameter2;
  return SendAndAcknowledge(request);
}

void CStartupClient::Run() {
  RefreshTraffic();
  while (!m_StopRequested.load()) {
    const std::uint32_t start = SystemTime::GetZdatRz();
    PollServerState();
    if (m_MissedReplies.load() >= kMissedRepliesLimit) {
      const std::uint32_t before[2] = {m_Traffic[0], m_Traffic[1]};
      RefreshTraffic();
      if (before[0] != m_Traffic[0] || before[1] != m_Traffic[1]) {
        ModuleEntry::HostConsolePrintf(0, 0, 1, 0, "CStartupServer: Server Timed out but traffic on COMLINK detected!\n");
        m_MissedReplies.store(0);
      } else {
        // Not reset: every later cycle without a reply asks the host again.
        TracePrintf("CStartupClient: Server Timeout detected");
        ModuleEntry::HostStartupSync(0);
      }
    }
    const std::uint32_t elapsed = SystemTime::GetZdatRz() - start;
    if (elapsed < static_cast<std::uint32_t>(g_CycleMs)) {
      Sleep(g_CycleMs - static_cast<int>(elapsed));
    } else if (elapsed > 10u * static_cast<std::uint32_t>(g_CycleMs)) {
      TracePrintf("CStartupClient: Corrupt value for global 1ms counter ZdatRz detected !!!");
      Sleep(g_CycleMs);
    }
  }
  m_Stopped.store(true);
}

bool CStartupClient::ResetForTest() {
  m_StopRequested.store(true);
  // The task ends within a cycle and a reply wait; ticks are 1/60 s, so the
  // wait is measured rather than counted.
  const std::uint32_t start = SystemTime::GetZdatRz();
  while (GetState() == kRunning && !m_Stopped.load() && SystemTime::GetZdatRz() - start < 10000u) Sleep(20);
  // A task still running on the channels keeps them.
  if (GetState() == kRunning && !m_Stopped.load()) return false;
  if (GetState() != kNotCreated) ForgetEndedRunForTest();
  CleanUp();
  m_OwnStateMask.store(0);
  m_MainboardAddress = 0;
  m_ServerStateMask.store(0);
  m_MissedReplies.store(0);
  m_Traffic[0] = m_Traffic[1] = 0;
  m_Initialized.store(false);
  m_StopRequested.store(false);
  m_Stopped.store(false);
  g_Record = SStartupStateRecord{};
  g_ServerRunning.store(false);
  DcfParsedSemaphore().Take(0);
  g_CycleMs = 1000;
  g_ReplyWaitMs = 1000;
  return true;
}

int CStartupClient::PollServerState() {
  CStartupMsgState request(CStartupMsg::kStateRequest, m_OwnStateMask.load());
  m_ChannelA->Send(request);
  if (m_ChannelA->WaitReadable(g_ReplyWaitMs) <= 0) {
    TracePrintf("CStartupClient: State reply timed out!");
    m_MissedReplies.fetch_add(1);
    return 0;
  }
  for (;;) {
    CStartupMsg* message = nullptr;
    const int r = m_ChannelA->Receive(message, 0);
    if (r == -2) return 0;
    if (r == -1) {
      CallError(5295, 0, 100, "StaupClient: Error occurred while trying to receive message");
      return -1;
    }
    HandleServerMessage(*message);
    delete message;
  }
}

void CStartupClient::HandleServerMessage(const CStartupMsg& message) {
  if (message.GetType() != CStartupMsg::kStateReply) return;
  const std::uint32_t mask = static_cast<const CStartupMsgState&>(message).m_Mask;
  // The mask is kept before the states are handled, so that whoever sees a
  // state's effect (the running flag, the DCF event) finds it in the mask.
  const std::uint32_t reached = mask & ~m_ServerStateMask.exchange(mask);
  for (std::uint32_t n = 1; n <= kStartupStateCount; ++n) {
    if ((reached & StateBit(n)) != 0) OnServerState(n);
  }
  m_MissedReplies.store(0);
}

void CStartupClient::OnServerState(std::uint32_t state) {
  switch (state) {
    case RUNUP:
    case NFSREADY:
    case SHUTDOWN:
      TracePrintf("CStartupClient: Server reached state %s", StartupStateName(state));
      break;
    case DCFPARSED:
      TracePrintf("CStartupClient: Server reached state DCFPARSED");
      SignalDcfParsed();
      break;
    case RUNNING:
      IsServerRunning(true);
      TracePrintf("CStartupClient: Server reached state RUNNING");
      break;
    case FORCE_COM_FALLBACK:
      TracePrintf("CStartupClient: Server reached state FORCE_COM_FALLBACK");
      ModuleEntry::HostStartupSync(16);
      break;
    default:
      TracePrintf("CStartupClient: Unhandled server state received: %d", static_cast<int>(state));
      break;
  }
}

}  // namespace KOR_COM::ModBase
