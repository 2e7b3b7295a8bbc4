// KOR_COM::ModBase::CStartupClient: the module's end of the start-up
// protocol with the main board's start-up server.
//
// Init (main task) binds channel A (own address, UDP 5656) and channel B
// (UDP 5657), both connected to the main board's port 5656, registers at the
// server (the request is repeated every second until a reply comes), stores
// the device mode and starts task "tStartupCl". The task polls the server's
// state mask once a second and acts on newly reached server states: RUNUP,
// NFSREADY and SHUTDOWN are shown, DCFPARSED releases the second level
// (WaitDcfParsed), RUNNING sets the RUNNING flag, FORCE_COM_FALLBACK and a
// silent server (from the tenth missed reply on, unless ComLink traffic was
// seen) call the host's start-up fallback (service 130 with 16 or 0).
//
// Any task may call SetOwnState and SendAndAcknowledge (channel B, serialised
// by the client lock). Nothing stops the task in the module.
#pragma once

#include <atomic>
#include <cstdint>

#include "CBSemaphore.h"
#include "CStartupChannel.h"
#include "CStartupMsg.h"
#include "CTask.h"
#include "StartupStates.h"

namespace KOR_COM::ModBase {

class IStartupClient {
 public:
  virtual ~IStartupClient() = default;
  // 0 or -1; later calls after a success answer 0.
  virtual int Init() = 0;
  // Sets or clears the module's own state; -1 before Init or for a state above 28.
  virtual int SetOwnState(std::uint32_t state, bool set) = 0;
  // One acknowledged send on channel B: 0 when an acknowledge came within
  // 60 s, else -1.
  virtual int SendAndAcknowledge(const CStartupMsg& message) = 0;
};

// Device mode and its parameters, learned at the registration.
struct SStartupStateRecord {
  std::uint32_t deviceMode = 0;
  std::uint32_t modeParameter1 = 0;
  std::uint32_t modeParameter2 = 0;
  std::uint8_t flag = 0;
};

class CStartupClient : public IStartupClient, public General::CTask {
 public:
  static constexpr std::uint16_t kPollPort = 5656;
  static constexpr std::uint16_t kAckPort = 5657;
  static constexpr std::uint32_t kMissedRepliesLimit = 10;

  // The process's client, created on first use; null when out of memory.
  static CStartupClient* GetInstance();

  int Init() override;
  int SetOwnState(std::uint32_t state, bool set) override;
  int SendAndAcknowledge(const CStartupMsg& message) override;
  // A type-7 request of device mode and parameters, acknowledged.
  int SendDeviceModeRequest(std::uint32_t mode, std::uint32_t parameter1, std::uint32_t parameter2);

  void Run() override;
  // One poll: state request, then every state reply that came. 0 or -1.
  int PollServerState();
  // One message received on channel A: a state reply acts on every newly
  // reached server state in increasing order; other messages are ignored.
  void HandleServerMessage(const CStartupMsg& message);
  void OnServerState(std::uint32_t state);

  bool IsInitialized() const { return m_Initialized.load(); }
  std::uint32_t GetOwnStateMask() const { return m_OwnStateMask.load(); }
  std::uint32_t GetServerStateMask() const { return m_ServerStateMask.load(); }
  std::uint32_t GetMissedReplies() const { return m_MissedReplies.load(); }
  std::uint32_t GetMainboardAddress() const { return m_MainboardAddress; }  // network order

  // The process-wide start-up state record (zero at load).
  static const SStartupStateRecord& GetStartupStateRecord();
  static std::uint32_t GetDeviceMode() { return GetStartupStateRecord().deviceMode; }
  static std::uint32_t GetModeParameter1() { return GetStartupStateRecord().modeParameter1; }
  static std::uint32_t GetModeParameter2() { return GetStartupStateRecord().modeParameter2; }
  static std::uint8_t GetModeFlag() { return GetStartupStateRecord().flag; }
  // The plausibility checks force the fallback with (2, 3, 3).
  static void SetStartupStateRecord(std::uint32_t mode, std::uint32_t parameter1, std::uint32_t parameter2);

  // The DCFPARSED semaphore: empty at load, given once the server reached DCFPARSED.
  static int WaitDcfParsed();
  static int SignalDcfParsed();
  // The RUNNING flag: set once the server reached RUNNING; set=true sets it.
  static bool IsServerRunning(bool set = false);

  // Tests: cycle and reply wait in ms (1000 and 1000 in the module); call
  // before Init. ResetForTest ends the poll task and waits for it, closes the
  // channels and returns the client and the process-wide start-up state
  // (record, RUNNING flag, DCFPARSED semaphore, timing) to their state at
  // load, so that the next Init registers and starts the task again; false
  // when the task did not end within 10 s. No other task may be inside the
  // client meanwhile.
  static void SetTimingForTest(int cycleMs, int replyWaitMs);
  bool ResetForTest();

 private:
  // The task part's own Init (by task name) stays for the client itself.
  using General::CTask::Init;
  CStartupClient() = default;
  int Register();
  void CleanUp();
  void RefreshTraffic();

  CStartupChannel* m_ChannelA = nullptr;
  CStartupChannel* m_ChannelB = nullptr;
  std::atomic<std::uint32_t> m_OwnStateMask{0};
  std::uint32_t m_MainboardAddress = 0;
  std::atomic<std::uint32_t> m_ServerStateMask{0};
  std::atomic<std::uint32_t> m_MissedReplies{0};
  std::uint32_t m_Traffic[2] = {0, 0};
  General::CBSemaphore* m_Lock = nullptr;
  std::atomic<bool> m_Initialized{false};
  std::atomic<bool> m_StopRequested{false};
  std::atomic<bool> m_Stopped{false};
};

}  // namespace KOR_COM::ModBase
