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
  // Error id of a synchronisation far from the module's clock: held back
  // until a second one agrees, reported when taken.
  static constexpr int kFarSynchronisation = 5489;
  // A synchronisation further than this from the module's clock is taken
  // only when the next one agrees with it: one garbage or forged datagram
  // must not move the clock by years.
  static constexpr std::int64_t kPlausibleStepNs = 10LL * 1000000000LL;
  // Two far synchronisations agree when they name the same time within this.
  static constexpr std::int64_t kAgreementNs = 1000000000LL;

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
  // False when the message lies far from the module's clock and is held
  // back until another agrees with it.
  bool ApplySynchronisation(const CPreciseTime& messageTime, std::uint32_t messageCounter);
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
  // The far synchronisation held back: its time and the counter it held at.
  bool m_HaveCandidate;
  CPreciseTime m_CandidateTime;
  std::uint32_t m_CandidateCounter;
};

// Creates and starts "tSysTime" (called by the module base's first-level
// start); 0 or -1.
int StartSystemTimeTask();
