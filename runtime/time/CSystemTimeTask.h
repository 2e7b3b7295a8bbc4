// The task "tSysTime": receives the main board's time-synchronisation
// messages over the time-sync tunnel, sets the clock through the region's
// SyncToTime mailbox, estimates the clock rate, keeps the localisation
// current and reports missed millisecond interrupts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CPreciseTime.h"
#include "CTask.h"

class CTimeSyncTunnel;

class CSystemTimeTask : public General::CTask {
 public:
  static constexpr std::int32_t kInitialRate = 0x6000000;
  // Error id of a datagram whose content is refused (out-of-range fields).
  static constexpr int kRefusedDatagram = 5488;
  // Error id of a synchronisation far from the module's clock: held back,
  // contradicted, refused for its counter, or taken.
  static constexpr int kFarSynchronisation = 5489;
  // A synchronisation further than this from the module's clock is a step;
  // one forged or garbage datagram must not move the clock by years. A step
  // is taken only when the synchronisations of its window all name it (the
  // same offset from the module's clock, within kAgreementNs), at least
  // kAgreeingSyncs of them over at least the window's length of the
  // module's own time (kMinStepWindowMs, or two and a half of the board's
  // sync periods when longer), each with a counter at most kMaxSyncAgeNs
  // behind the module's, and none of them contradicts it: a sync that
  // agrees with the module's clock (as the board's do while it keeps its
  // time) or names another step drops the held one, and says so.
  static constexpr std::int64_t kPlausibleStepNs = 10LL * 1000000000LL;
  static constexpr std::int64_t kAgreementNs = 1000000000LL;
  static constexpr std::uint32_t kAgreeingSyncs = 3;
  static constexpr std::uint32_t kMinStepWindowMs = 2000;
  static constexpr std::uint32_t kMaxSyncPeriodMs = 60000;
  static constexpr std::int64_t kMaxSyncAgeNs = 1000000000LL;
  static constexpr std::int64_t kMaxSyncLeadNs = 1000000LL;
  // Reports of held, contradicted and refused steps a second at most.
  static constexpr std::uint32_t kReportsPerSecond = 8;

  CSystemTimeTask();
  ~CSystemTimeTask() override = default;

  // Resets the module state, opens the tunnel and runs the base Init.
  int Init(const char* name) override;
  void Run() override;

  // One loop step: reports missed interrupts, then processes the time
  // messages (the first run drains the tunnel and asks for parameters).
  void Step();
  // Acts on one 109-byte datagram by its name; false for an unknown name and
  // for a datagram whose fields are refused (reported, nothing stored).
  bool HandleDatagram(const std::uint8_t* datagram, std::size_t size);
  // Sends the "DtmParameters2Com" request; 0 or -1.
  int RequestParameters();

  std::int64_t GetRateEstimate() const { return m_Estimate; }
  std::uint32_t GetSyncCount() const { return m_SyncCount; }
  void SetTunnel(CTimeSyncTunnel* tunnel) { m_Tunnel = tunnel; }

 private:
  // False when the message is a step that is held back (or refused).
  bool ApplySynchronisation(const CPreciseTime& messageTime, std::uint32_t messageCounter, std::uint32_t zdatRz);
  // The far synchronisation advanced (its time at reception, offset from
  // the module's clock, age of its counter); true when it completes the
  // held step's window. Opens, extends or drops the window and reports.
  bool JudgeStep(const CPreciseTime& advanced, std::int64_t offset, std::int64_t age, std::uint32_t zdatRz,
                 const char* clock);
  std::uint32_t StepWindowMs() const;
  // Error report kFarSynchronisation of a step that is not taken, limited
  // to kReportsPerSecond a second (by ZdatRz).
  void ReportHeld(std::uint32_t zdatRz, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void EstimateRate(std::uint32_t zdatRz, const CPreciseTime& messageTime, std::uint32_t messageCounter);
  void UpdateLocalOffset();
  void ReportMissedInterrupts();

  CTimeSyncTunnel* m_Tunnel;
  bool m_FirstRun;
  std::uint32_t m_SyncCount;
  std::int64_t m_Estimate;
  bool m_HavePrevious;
  std::int64_t m_PreviousMaster;
  std::uint32_t m_PreviousZdatRz;
  // The step held back: its offset from the module's clock, when its window
  // opened (ZdatRz), and how many syncs named it.
  bool m_HaveStep;
  std::int64_t m_StepOffsetNs;
  std::uint32_t m_StepOpenedAt;
  std::uint32_t m_StepAgreeing;
  // The board's sync period, from the syncs that agreed with the clock.
  bool m_HaveNear;
  std::uint32_t m_LastNearZdatRz;
  std::uint32_t m_SyncPeriodMs;
  std::uint32_t m_ReportSecond;
  std::uint32_t m_ReportsThisSecond;
  std::uint32_t m_ReportsLeftOut;
};

// Creates and starts "tSysTime" (called by the module base's first-level
// start); 0 or -1.
int StartSystemTimeTask();
