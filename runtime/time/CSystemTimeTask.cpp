#include "CSystemTimeTask.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CTimeSyncTunnel.h"
#include "CallError.h"
#include "MemMgmt.h"
#include "SystemTime.h"
#include "Task.h"
#include "Tick.h"
#include "UtcTimeText.h"

namespace {

namespace O = SystemTime::Offset;

std::uint32_t Get32(const std::uint8_t* d, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, d + at, 4);
  return v;
}

template <typename T>
void Put(std::size_t offset, T v) {
  if (std::uint8_t* r = SystemTime::GetRegion()) {
    std::memcpy(r + offset, &v, sizeof(T));
    std::atomic_thread_fence(std::memory_order_release);
  }
}

template <typename T>
T Read(std::size_t offset) {
  T v{};
  if (std::uint8_t* r = SystemTime::GetRegion()) {
    std::atomic_thread_fence(std::memory_order_acquire);
    std::memcpy(&v, r + offset, sizeof(T));
  }
  return v;
}

bool NameIs(const std::uint8_t* d, const char* name) {
  char field[18] = {};
  std::strncpy(field, name, sizeof(field));
  return std::memcmp(d, field, sizeof(field)) == 0;  // all 18 bytes, zero padded
}

std::int64_t TotalNs(const CPreciseTime& t) {
  return static_cast<std::int64_t>(t.RawTimeStamp().GetSeconds()) * 1000000000LL + t.GetNanoseconds();
}

// Plausible clock counters run between 1 MHz and 1 GHz: the counter-to-ns
// factor (ns per count x 2^26) and the counter-to-fraction factor (2^-24 s
// units per count x 2^26) of such a counter, and the two must describe the
// same counter (within 1 %). Anything else would make every later conversion
// of a count overflow or run wild.
constexpr std::uint64_t kMinNsFactor = std::uint64_t{1} << 26;            // 1 GHz
constexpr std::uint64_t kMaxNsFactor = std::uint64_t{1000} << 26;         // 1 MHz
constexpr std::uint64_t kMinFractionFactor = (std::uint64_t{1} << 50) / 1000000000u;
constexpr std::uint64_t kMaxFractionFactor = (std::uint64_t{1} << 50) / 1000000u;

const char* CheckCounterFactors(std::uint64_t ns, std::uint64_t fraction) {
  if (ns < kMinNsFactor || ns > kMaxNsFactor) return "counter-to-ns factor out of range";
  if (fraction < kMinFractionFactor || fraction > kMaxFractionFactor) return "counter-to-fraction factor out of range";
  // fraction = ns x 2^24 / 10^9 for one and the same counter.
  const double expected = static_cast<double>(ns) * 16777216.0 / 1e9;
  const double ratio = static_cast<double>(fraction) / expected;
  if (ratio < 0.99 || ratio > 1.01) return "counter factors disagree";
  return nullptr;
}

const char* CheckRates(std::int32_t nominal, std::int32_t low, std::int32_t high) {
  if (nominal <= 0 || low <= 0 || high <= 0) return "rates must be positive";
  if (low > nominal || nominal > high) return "rates not in order smallest <= nominal <= largest";
  return nullptr;
}

// Zone and daylight-saving offsets of at most a day, a known date format.
const char* CheckParameters(std::int32_t zoneMinutes, std::int32_t daylightMinutes, std::int32_t dateFormat) {
  if (zoneMinutes < -1440 || zoneMinutes > 1440) return "zone offset out of range";
  if (daylightMinutes < -1440 || daylightMinutes > 1440) return "daylight-saving offset out of range";
  if (dateFormat < 0 || dateFormat > 2) return "unknown date format";
  return nullptr;
}

// Bad content of a datagram from the main board: reported, the datagram dropped.
void ReportRefused(const char* name, const char* reason) {
  CallError(CSystemTimeTask::kRefusedDatagram, 0, 100, "time-sync: %s refused, %s", name, reason);
}

}  // namespace

CSystemTimeTask::CSystemTimeTask()
    : m_Tunnel(CTimeSyncTunnel::GetInstance()), m_FirstRun(true), m_SyncCount(0), m_Estimate(kInitialRate),
      m_HavePrevious(false), m_PreviousMaster(0), m_PreviousZdatRz(0), m_HaveStep(false), m_StepOffsetNs(0),
      m_StepOpenedAt(0), m_StepAgreeing(0), m_HaveNear(false), m_LastNearZdatRz(0), m_SyncPeriodMs(0),
      m_ReportSecond(0), m_ReportsThisSecond(0), m_ReportsLeftOut(0) {}

int CSystemTimeTask::Init(const char* name) {
  SystemTime::AttachSystemTime();
  if (m_Tunnel != nullptr) m_Tunnel->Open();
  m_SyncCount = 0;
  m_HaveStep = false;
  m_HaveNear = false;
  m_SyncPeriodMs = 0;
  return CTask::Init(name);
}

void CSystemTimeTask::Run() {
  SystemTime::ClearFailedInterruptMarker();
  for (;;) Step();
}

void CSystemTimeTask::ReportMissedInterrupts() {
  SystemTime::SFailedMsInt record{};
  if (SystemTime::GetFailedMsIntSteps(record) == 0) return;
  SystemTime::ClearFailedInterruptMarker();
  char text[37];
  UtcTimeToText(text, sizeof(text), record.time.GetLow(), record.time.GetHigh(), 1, 9);
  CallError(5485, 0, 100, "msec interrupt is missed %u times and is duplicated %u times before %s", record.missed,
            record.duplicated, text);
}

int CSystemTimeTask::RequestParameters() {
  std::uint8_t request[CTimeSyncTunnel::kDatagramSize] = {};
  std::strncpy(reinterpret_cast<char*>(request), "DtmParameters2Com", 18);
  std::uint32_t version = Read<std::uint32_t>(O::ParameterVersion);
  std::memcpy(request + 105, &version, 4);
  return m_Tunnel != nullptr ? m_Tunnel->Send(request) : -1;
}

void CSystemTimeTask::Step() {
  ReportMissedInterrupts();
  if (m_Tunnel == nullptr || !m_Tunnel->IsOpen()) {
    Platform::taskDelay(Platform::sysClkRateGet());
    if (m_Tunnel != nullptr) m_Tunnel->Open();
    return;
  }
  std::uint8_t datagram[CTimeSyncTunnel::kDatagramSize];
  if (m_FirstRun) {
    // Drain what queued up before the task ran, then ask for parameters.
    for (int guard = 0; guard < 1000; ++guard) {
      int ready = m_Tunnel->WaitForData(0, 20000);
      if (ready == 0) {
        RequestParameters();
        break;
      }
      if (ready < 0 || m_Tunnel->Receive(datagram) != 0) Platform::taskDelay(Platform::sysClkRateGet());
    }
  }
  if (m_Tunnel->Receive(datagram) != 0) {
    Platform::taskDelay(Platform::sysClkRateGet());
  } else {
    HandleDatagram(datagram, sizeof(datagram));
  }
  UpdateLocalOffset();
  m_FirstRun = false;
}

void CSystemTimeTask::UpdateLocalOffset() {
  SystemTime::SLocalize loc = SystemTime::GetLocalizeSharedData();
  if (!loc.present || loc.tzRule[0] == 0) return;
  std::int32_t seconds = SystemTime::IsDaylightSavingTime()
                             ? (loc.zoneQuarterHours + loc.daylightQuarterHours) * 900
                             : loc.zoneQuarterHours * 900;
  Put<std::int32_t>(O::LocalOffsetSeconds, seconds);
}

bool CSystemTimeTask::HandleDatagram(const std::uint8_t* d, std::size_t size) {
  if (d == nullptr || size != CTimeSyncTunnel::kDatagramSize || SystemTime::GetRegion() == nullptr) return false;
  if (NameIs(d, "DtmSynctime2Com")) {
    const std::uint32_t ns = Get32(d, 26);
    if (ns > 999999999u) {
      ReportRefused("DtmSynctime2Com", "nanoseconds out of range");
      return false;
    }
    std::uint32_t zdatRz = SystemTime::GetZdatRz();
    CPreciseTime messageTime;
    messageTime.SetRaw(static_cast<std::int32_t>(ns), CUtcTimeStamp(Get32(d, 18), Get32(d, 22)));
    std::uint32_t messageCounter = Get32(d, 30);
    if (!ApplySynchronisation(messageTime, messageCounter, zdatRz)) return true;
    Put<std::uint8_t>(O::SyncQuality, messageTime.RawTimeStamp().GetQuality());
    EstimateRate(zdatRz, messageTime, messageCounter);
    return true;
  }
  if (NameIs(d, "DtmParameters2Com")) {
    std::uint32_t version = Get32(d, 105);
    if (version == Read<std::uint32_t>(O::ParameterVersion)) return true;
    const auto zoneMinutes = static_cast<std::int32_t>(Get32(d, 42));
    const auto daylightMinutes = static_cast<std::int32_t>(Get32(d, 46));
    const auto dateFormat = static_cast<std::int32_t>(Get32(d, 50));
    if (const char* reason = CheckParameters(zoneMinutes, daylightMinutes, dateFormat)) {
      ReportRefused("DtmParameters2Com", reason);
      return false;
    }
    Put<std::uint32_t>(O::MaxDeviation, Get32(d, 18));
    Put<std::uint32_t>(O::Param135, Get32(d, 22));
    Put<std::uint32_t>(O::Param147, Get32(d, 26));
    Put<std::uint32_t>(O::FilterWeight, Get32(d, 30));
    Put<std::uint32_t>(O::Param151, Get32(d, 34));
    Put<std::uint32_t>(O::Param155, Get32(d, 38));
    Put<std::int32_t>(O::ZoneOffset, zoneMinutes / 15);
    Put<std::int32_t>(O::DaylightOffset, daylightMinutes / 15);
    Put<std::int32_t>(O::DateFormat, dateFormat);
    Put<std::uint8_t>(O::DaylightInUse, d[54]);
    char rule[O::TzRuleSize] = {};
    std::memcpy(rule, d + 55, O::TzRuleSize);
    rule[O::TzRuleSize - 1] = 0;  // the rule text is always terminated
    if (std::uint8_t* r = SystemTime::GetRegion()) std::memcpy(r + O::TzRule, rule, O::TzRuleSize);
    Put<std::uint8_t>(O::NewParameters, 0);
    Put<std::uint32_t>(O::ParameterVersion, version);
    SystemTime::RefreshTimeZoneRule();
    return true;
  }
  if (NameIs(d, "DtmAvVals2Com")) {
    const auto nominal = static_cast<std::int32_t>(Get32(d, 18));
    const auto low = static_cast<std::int32_t>(Get32(d, 22));
    const auto high = static_cast<std::int32_t>(Get32(d, 26));
    const std::uint64_t nsFactor = std::uint64_t{Get32(d, 30)} | std::uint64_t{Get32(d, 34)} << 32;
    const std::uint64_t fractionFactor = std::uint64_t{Get32(d, 38)} | std::uint64_t{Get32(d, 42)} << 32;
    const char* reason = CheckRates(nominal, low, high);
    if (reason == nullptr) reason = CheckCounterFactors(nsFactor, fractionFactor);
    if (reason != nullptr) {
      ReportRefused("DtmAvVals2Com", reason);
      return false;
    }
    Put<std::int32_t>(O::NominalRate, nominal);
    Put<std::int32_t>(O::MinRate, low);
    Put<std::int32_t>(O::MaxRate, high);
    Put<std::uint64_t>(O::CounterToNsFactor, nsFactor);
    Put<std::uint64_t>(O::CounterToFractionFactor, fractionFactor);
    return true;
  }
  if (NameIs(d, "DtmSyncReceipt")) {
    SystemTime::CallTimeReceiptCallbacks(d + 18, 37);
    return true;
  }
  return false;
}

namespace {
void TimeText(char (&text)[37], const CPreciseTime& t) {
  UtcTimeToText(text, sizeof(text), t.RawTimeStamp().GetLow(), t.RawTimeStamp().GetHigh(), 0, 3);
}
}  // namespace

void CSystemTimeTask::ReportHeld(std::uint32_t zdatRz, const char* format, ...) {
  // A flood of forged datagrams must not become a flood of error reports:
  // at most kReportsPerSecond a second, the rest counted into the next.
  if (zdatRz / 1000 != m_ReportSecond) {
    m_ReportSecond = zdatRz / 1000;
    m_ReportsThisSecond = 0;
  }
  if (m_ReportsThisSecond >= kReportsPerSecond) {
    ++m_ReportsLeftOut;
    return;
  }
  ++m_ReportsThisSecond;
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (m_ReportsLeftOut == 0) {
    CallError(kFarSynchronisation, 0, 100, "%s", text);
  } else {
    CallError(kFarSynchronisation, 0, 100, "%s (%u reports of far synchronisations left out before)", text,
              static_cast<unsigned>(m_ReportsLeftOut));
    m_ReportsLeftOut = 0;
  }
}

std::uint32_t CSystemTimeTask::StepWindowMs() const {
  const std::uint32_t periods = m_SyncPeriodMs * 5 / 2;
  return periods > kMinStepWindowMs ? periods : kMinStepWindowMs;
}

bool CSystemTimeTask::ApplySynchronisation(const CPreciseTime& messageTime, std::uint32_t messageCounter,
                                           std::uint32_t zdatRz) {
  CPreciseTime current;
  std::uint32_t counter = 0;
  if (!SystemTime::GetPreciseTimeAndCounter(current, counter)) return false;
  const std::int64_t age = SystemTime::CounterToNs(counter - messageCounter);
  CPreciseTime advanced = messageTime;
  advanced.AddNanoseconds(age);
  ++m_SyncCount;
  const std::int64_t offset = advanced.Difference(current);
  const std::int64_t deviation = offset < 0 ? -offset : offset;
  if (deviation > kPlausibleStepNs) {
    char clock[37];
    TimeText(clock, current);
    if (!JudgeStep(advanced, offset, age, zdatRz, clock)) return false;
    char now[37];
    TimeText(now, advanced);
    CallError(kFarSynchronisation, 0, 100,
              "time-sync: clock set from %s to %s, %u synchronisations over %u ms agree and none contradicts", clock,
              now, static_cast<unsigned>(m_StepAgreeing), static_cast<unsigned>(zdatRz - m_StepOpenedAt));
    m_HaveStep = false;
    m_HaveNear = false;  // the period is learnt again on the new time
  } else {
    if (m_HaveStep) {
      char step[37];
      char now[37];
      CPreciseTime named = current;
      named.AddNanoseconds(m_StepOffsetNs);
      TimeText(step, named);
      TimeText(now, advanced);
      ReportHeld(zdatRz,
                "time-sync: synchronisation to %s agrees with the clock and contradicts the step to %s held since %u ms; "
                "the step is dropped",
                now, step, static_cast<unsigned>(zdatRz - m_StepOpenedAt));
      m_HaveStep = false;
    }
    // The board's period: the time between two syncs that agree with the
    // clock, within the rate estimate's window.
    if (m_HaveNear && zdatRz - m_LastNearZdatRz > 0 && zdatRz - m_LastNearZdatRz <= kMaxSyncPeriodMs)
      m_SyncPeriodMs = zdatRz - m_LastNearZdatRz;
    m_HaveNear = true;
    m_LastNearZdatRz = zdatRz;
  }
  std::uint32_t tolerated = Read<std::uint32_t>(O::MaxDeviation);
  if (deviation > static_cast<std::int64_t>(tolerated) || deviation >= (1LL << 32)) {
    SystemTime::SetSyncToTime(messageTime, messageCounter);
    Put<std::int32_t>(O::RateCorrection, Read<std::int32_t>(O::NominalRate));
  }
  return true;
}

bool CSystemTimeTask::JudgeStep(const CPreciseTime& advanced, std::int64_t offset, std::int64_t age,
                                std::uint32_t zdatRz, const char* clock) {
  char now[37];
  TimeText(now, advanced);
  // A datagram whose counter does not say it was sent just now by the
  // module's own counter cannot be placed in time: it is refused, and a
  // held step it would belong to is no longer sure either.
  if (age < -kMaxSyncLeadNs || age > kMaxSyncAgeNs) {
    const long long ms = (age < 0 ? -age : age) / 1000000;
    ReportHeld(zdatRz,
              "time-sync: synchronisation to %s refused, far from the clock (%s) with a counter %lld ms %s the "
              "module's%s",
              now, clock, ms, age < 0 ? "ahead of" : "behind", m_HaveStep ? "; the held step is dropped" : "");
    m_HaveStep = false;
    return false;
  }
  if (m_HaveStep) {
    const std::int64_t apart = offset > m_StepOffsetNs ? offset - m_StepOffsetNs : m_StepOffsetNs - offset;
    if (apart <= kAgreementNs) {
      ++m_StepAgreeing;
      return m_StepAgreeing >= kAgreeingSyncs && zdatRz - m_StepOpenedAt >= StepWindowMs();
    }
    CPreciseTime held = advanced;
    held.AddNanoseconds(m_StepOffsetNs - offset);
    char step[37];
    TimeText(step, held);
    ReportHeld(zdatRz,
              "time-sync: synchronisation to %s, far from the clock (%s), contradicts the step to %s held since %u ms: "
              "that step is dropped and this one held in its place",
              now, clock, step, static_cast<unsigned>(zdatRz - m_StepOpenedAt));
  } else {
    ReportHeld(zdatRz,
              "time-sync: synchronisation to %s is far from the clock (%s), held until the synchronisations of %u ms "
              "agree",
              now, clock, static_cast<unsigned>(StepWindowMs()));
  }
  m_HaveStep = true;
  m_StepOffsetNs = offset;
  m_StepOpenedAt = zdatRz;
  m_StepAgreeing = 1;
  return false;
}

void CSystemTimeTask::EstimateRate(std::uint32_t zdatRz, const CPreciseTime& messageTime,
                                   std::uint32_t messageCounter) {
  CPreciseTime current;
  std::uint32_t counter = 0;
  if (!SystemTime::GetPreciseTimeAndCounter(current, counter)) return;
  const std::int64_t local = TotalNs(current) - SystemTime::CounterToNs(counter - messageCounter);
  const std::int64_t master = TotalNs(messageTime);
  const std::int64_t nominal = Read<std::int32_t>(O::NominalRate);
  const std::int64_t low = Read<std::int32_t>(O::MinRate);
  const std::int64_t high = Read<std::int32_t>(O::MaxRate);
  // Without allowed rates of the main board the estimate stays within half
  // and twice the nominal rate.
  const bool haveBounds = low > 0 && high >= low;
  const std::int64_t bandLow = haveBounds ? low : nominal / 2;
  const std::int64_t bandHigh = haveBounds ? high : nominal * 2;
  constexpr std::int64_t kWindow = 128LL * 1000000000LL;
  if (m_HavePrevious && zdatRz - m_PreviousZdatRz < 128000u) {
    const std::int64_t interval = master - m_PreviousMaster;
    const std::int64_t localInterval = local - m_PreviousMaster;
    // Only a forward interval within the window: a zero or negative one
    // would divide by nothing or turn the estimate round.
    if (interval > 0 && interval < kWindow && localInterval > 0 && localInterval < kWindow) {
      // The ratio of the two intervals can be anything the datagrams make
      // it (a nanosecond of master time against 100 s of local time): it is
      // clamped to the allowed band before it is narrowed to 64 bits.
      __int128 ratio = (static_cast<__int128>(nominal) * localInterval + interval / 2) / interval;
      if (ratio < bandLow) ratio = bandLow;
      if (ratio > bandHigh) ratio = bandHigh;
      m_Estimate = static_cast<std::int64_t>(ratio);
    }
  }
  m_HavePrevious = true;
  m_PreviousMaster = master;
  m_PreviousZdatRz = zdatRz;
  std::int64_t weight = Read<std::uint32_t>(O::FilterWeight);
  if (weight > 1024) weight = 1024;
  std::int64_t correction = (weight * nominal + (1024 - weight) * m_Estimate + 512) >> 10;
  if (m_Estimate > nominal) ++correction;
  if (m_Estimate < nominal) --correction;
  if (high > 0 && correction > high) correction = high;
  if (low > 0 && correction < low) correction = low;
  Put<std::int32_t>(O::RateCorrection, static_cast<std::int32_t>(correction));
}

int StartSystemTimeTask() {
  CUtcTimeStamp::Now();
  auto* task = new (MemConsumer::VXWORKS_HEAP, MemPool::Undefined_C) CSystemTimeTask;
  if (task == nullptr) return -1;
  if (task->Init("tSysTime") != 0) return -1;
  return task->Start();
}
