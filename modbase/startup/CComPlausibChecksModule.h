// CComPlausibChecksModule: the plausibility checks of the communication
// start. The start sequence records each start-up state (1 to 28) it reached
// or missed; the first- and second-level checks compare the reached set with
// the expected sets, the module-type check compares the planned module type
// (ComObj "Base,0,ModuleType") with the plugged one (PCB type), and the
// reboot-limit rule counts the reboot cycles since the last successful start
// kept in "/tffs0/ramdisk/plausib.cfg" (2 bytes, native order).
//
// The verdicts run on the main task at the end of each level; SetStep may be
// called from any task (plain bit operations).
#pragma once

#include <atomic>
#include <cstdint>

#include "StartupStates.h"

namespace KOR_COM::ModBase {

class CComPlausibChecksModule {
 public:
  static constexpr const char* kCounterFile = "/tffs0/ramdisk/plausib.cfg";
  static constexpr std::uint16_t kInitialRebootCycles = 2;
  static constexpr int kMaxRebootAttempts = 3;

  static CComPlausibChecksModule* GetInstance();
  CComPlausibChecksModule();

  // State n (1 to 28) reached or cleared; false outside 1 to 28.
  bool SetStep(std::uint32_t state, bool reached);
  bool IsStepSet(std::uint32_t state) const;
  // The host's start-up state bytes: byte n (1 to 28) is 1 when the boot
  // stages reached state n (byte 0 is unused). True when any state was set;
  // a null array sets nothing.
  bool SetStepsFromHost(const std::uint8_t* bytes);
  // Asks the host (service 133) and records its states.
  bool SetStepsFromHost();

  bool eval1stLChecks();
  bool eval2ndLChecks();
  bool PlannedActual_HW();
  // With state 10 set, hands every state with its flag to the start-up client.
  bool SendStates();
  void ShowStates();
  // Device mode 2 (3, 3), states 25 and 28, states sent.
  void ForceFallback();
  // True when the reboot limit is reached.
  bool RebootAttemptCheck(bool printStartAttempt);
  // Reports the fallback and sleeps half a second at a time for ever.
  [[noreturn]] void EnterFallbackMode();
  bool isWarmStartup();
  bool clearRebootCycles();
  bool LoadLastSuccessful();
  bool WriteLastSuccessful();

  // Before the first-level verdict: states sent, warm or cold start (a cold
  // start clears the reboot cycles), last successful count loaded.
  void PrepareFirstLevelVerdict();
  // The module base's verdicts at the end of the first and the second level
  // (device mode as learned at registration). First level: the check
  // (skipped in fallback mode); a failure either enters
  // fallback mode (reboot limit, does not return) or asks for a reboot
  // (error 3524, response 1) and answers false. True when the check passed
  // or was left out in fallback mode.
  bool FirstLevelVerdict(std::uint32_t deviceMode);
  // Second level: kPassed, or kNotChecked in fallback mode, and then the
  // cycle written as the last successful one; a failure enters fallback mode
  // (reboot limit, does not return) or asks for a reboot (error 3526,
  // response 1) and answers kRebootRequested without writing the cycle: the
  // start ends there.
  enum class EVerdict { kPassed, kNotChecked, kRebootRequested };
  EVerdict SecondLevelVerdict(std::uint32_t deviceMode);
  // The planned-against-plugged check of the second level: on a mismatch
  // "Plausibility check failed: Module not parameterized at <port>!" is
  // logged and reported (error 3523) and the fallback is forced.
  bool CheckPlannedModule(const char* portName);

  std::uint32_t GetReached() const { return m_Reached.load(); }
  std::uint32_t GetReachedAtShow() const { return m_ReachedAtShow; }
  std::uint16_t GetRebootCycles() const { return m_RebootCycles; }
  std::uint16_t GetLastSuccessful() const { return m_LastSuccessful; }

  static constexpr std::uint32_t kExpectedFirstLevel =
      StateBit(RUNUP) | StateBit(BOOTREADY) | StateBit(TFFSREADY) | StateBit(NFSREADY) | StateBit(MOUNTREADY) |
      StateBit(ONE_MS_TIMERREADY) | StateBit(UBRREADY) | StateBit(IPCONFIGREADY) | StateBit(STRTUPCLIENT) |
      StateBit(SMNGRREADY) | StateBit(DISPATCHERREADY) | StateBit(DISPATCHERSTARTED) | StateBit(DTMNGRREADY);
  static constexpr std::uint32_t kExpectedSecondLevel =
      StateBit(DCFPARSED) | StateBit(COMLINKSCSMREADY) | StateBit(DDTREADY) | StateBit(COMOBJEVALUATED) |
      StateBit(EXTINTERFCONFIGURED) | StateBit(MAPPINGEVALUATED) | StateBit(DIAGTREEESTABL);

 private:
  bool WriteCounter(std::uint16_t value, int openError, int writeError);

  std::atomic<std::uint32_t> m_Reached{0};
  std::uint32_t m_ReachedAtShow = 0;
  std::uint16_t m_RebootCycles = kInitialRebootCycles;
  std::uint16_t m_LastSuccessful = 0;
};

}  // namespace KOR_COM::ModBase
