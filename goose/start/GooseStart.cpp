#include "GooseStart.h"

#include <atomic>

#include "CChannelManager.h"
#include "CGooseIfHolder.h"
#include "CIpConfigUtils.h"
#include "CallError.h"
#include "GoosePort.h"
#include "GoosePublisher.h"
#include "GooseSnmp.h"
#include "GooseSubscriber.h"
#include "HighPrioAPI.h"
#include "MemIds.h"
#include "Platform.h"
#include "VhxServices.h"

namespace MMS::Goose {
namespace {

using namespace Platform;

std::atomic<bool> g_Started{false};
bool g_Configured = false;
bool g_WaitTimedOut = false;
CGooseChannel* g_Data = nullptr;
CGooseChannel* g_Status = nullptr;
// Made at the first registration: its construction prints where the GOOSE
// trace switch is, which needs the bound platform.
CGoPubDataReceiver& PubReceiver() {
  static CGoPubDataReceiver* receiver = new CGoPubDataReceiver;
  return *receiver;
}

// Protocol 4 from the main board: the subscription status, for the subscribing side.
class CStatusListener : public KOR_COM::HighPrioAPI::IChannelListener {
 public:
  void DataIndication(KOR_COM::HighPrioAPI::CCommunicationChannel&,
                      KOR_COM::HighPrioAPI::CCommunicationData& message) override {
    GooseSubStatusReceived(message.GetData(), message.GetLength());
  }
};
CStatusListener g_StatusListener;

bool SendStatus(std::uint8_t* frame, std::size_t size) { return g_Status != nullptr && g_Status->Send(frame, size, 1); }
bool SendData(std::uint8_t* frame, std::size_t size) { return g_Data != nullptr && g_Data->Send(frame, size, 0); }

void ApplicationStart() {
  const int init = clnp_snet_init(nullptr);
  if (init != 0) {
    CallError(kErrGooseInit, 0, 100, "Error initializing the GOOSE application: clnp_snet_init () failed err = %d.\n",
              init);
    return;
  }
  const int location = KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation();
  SetGoModuleLocation(static_cast<std::uint32_t>(location));
  SetGoSubModuleLocation(static_cast<std::uint32_t>(location));
  const SEM_ID start = semBCreate(SEM_Q_FIFO, SEM_FULL);
  SetGoStartSemaphore(start);
  SetGoStatusSender(&SendStatus);
  SetGoSubDataSender(&SendData);
  bool publishers = !GoosePublishers().empty();
  if (publishers) {
    semTake(start, WAIT_FOREVER);
    publishers = taskSpawn("tGoPub", 31, 0x1000000, 8192, &GoosePubTask, nullptr) != TASK_ID_ERROR;
    if (!publishers) semGive(start);
    SNMP::CGooseIfHolder::GetInstance().SetInterface(&CSNMP4Iec8_1_If::GetInstance());
    taskSpawn("tGoHpSup", 28, 0x1000000, 8192, &GooseHpSupTask, nullptr);
  }
  // Bounded: a "tGoPub" that ended or hangs before its GI is done must not
  // hold the MMS main task.
  g_WaitTimedOut = semTake(start, publishers ? kGoStartWaitTicks : NO_WAIT) != OK;
  if (g_WaitTimedOut)
    CallError(kErrGooseInit, 0, 100, "GOOSE start: tGoPub did not finish its GOOSE GI, going on without waiting");
  if (!g_WaitTimedOut) {
    SetGoStartSemaphore(SEM_ID{});
    semDelete(start);
  }  // else left to "tGoPub", which may still give it
  if (!GooseSubscriptions().empty()) {
    taskSpawn("tGoSub", 30, 0x1000000, 8192, &GooseSubTask, nullptr);
    taskSpawn("tTalChck", 32, 0x1000000, 4096, &GooseTalCheckTask, nullptr);
    SNMP::CGooseIfHolder::GetInstance().SetInterface(&CSNMP4Iec8_1_If::GetInstance());
  }
}

}  // namespace

bool GooseStarted() { return g_Started.load(); }
bool GooseStartWaitTimedOut() { return g_WaitTimedOut; }
const CGooseChannel* GooseDataChannel() { return g_Data; }
const CGooseChannel* GooseStatusChannel() { return g_Status; }

int GooseRegisterChannels() {
  using namespace KOR_COM::HighPrioAPI;
  // GOOSE is the only user of the channels in this module: the manager
  // (started once, a second start does nothing) runs from the first need.
  if (CChannelManager::GetInstance()->StartManager() != 0) return 1;
  if (g_Data == nullptr) {
    CCommunicationChannel* c = CreateChannel(kGoChannelModuleId, kGoChannelId, kGoDataProtocol,
                                             MemConsumer::ZB420_GOOSE, 2, &PubReceiver(), 0, 0);
    if (c != nullptr) g_Data = new CGooseChannel(kGoChannelModuleId, kGoChannelId, c, kGoDataProtocol);
  }
  if (g_Status == nullptr) {
    CCommunicationChannel* c = CreateChannel(kGoChannelModuleId, kGoChannelId, kGoStatusProtocol,
                                             MemConsumer::ZB420_GOOSE, 2, &g_StatusListener, 0, 0);
    if (c != nullptr) g_Status = new CGooseChannel(kGoChannelModuleId, kGoChannelId, c, kGoStatusProtocol);
  }
  return g_Data != nullptr && g_Status != nullptr ? 0 : 1;
}

int GooseStart() {
  if (g_Started.exchange(true)) return 0;
  const char* trace = Simulation::VHX::ModuleOptions().GetOptionValue("GOOSETRACE");
  if (trace != nullptr && trace[0] != '\0' && trace[0] != '0') GooseTraceSwitch() = 1;
  g_Configured = !GoosePublishers().empty() || !GooseSubscriptions().empty();
  if (g_Configured) {
    if (GooseRegisterChannels() != 0) {
      TracePrintf("ERROR (MMS_Goose) - Could not register for ComLink Channel.");
      return 1;
    }
    ApplicationStart();
  }
  return 0;
}

}  // namespace MMS::Goose
