#include "CSystemTimeTask.h"

#include <atomic>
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

}  // namespace

CSystemTimeTask::CSystemTimeTask()
    : m_Tunnel(CTimeSyncTunnel::GetInstance()), m_FirstRun(true), m_SyncCount(0), m_Estimate(kInitialRate),
      m_HavePrevious(false), m_PreviousMaster(0), m_PreviousZdatRz(0) {}

int CSystemTimeTask::Init(const char* name) {
  SystemTime::AttachSystemTime();
  if (m_Tunnel != nullptr) m_Tunnel->Open();
  m_SyncCount = 0;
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
    std::uint32_t zdatRz = SystemTime::GetZdatRz();
    CPreciseTime messageTime;
    messageTime.SetRaw(static_cast<std::int32_t>(Get32(d, 26)), CUtcTimeStamp(Get32(d, 18), Get32(d, 22)));
    std::uint32_t messageCounter = Get32(d, 30);
    ApplySynchronisation(messageTime, messageCounter);
    Put<std::uint8_t>(O::SyncQuality, messageTime.RawTimeStamp().GetQuality());
    EstimateRate(zdatRz, messageTime, messageCounter);
    return true;
  }
  if (NameIs(d, "DtmParameters2Com")) {
    std::uint32_t version = Get32(d, 105);
    if (version == Read<std::uint32_t>(O::ParameterVersion)) return true;
    Put<std::uint32_t>(O::MaxDeviation, Get32(d, 18));
    Put<std::uint32_t>(O::Param135, Get32(d, 22));
    Put<std::uint32_t>(O::Param147, Get32(d, 26));
    Put<std::uint32_t>(O::FilterWeight, Get32(d, 30));
    Put<std::uint32_t>(O::Param151, Get32(d, 34));
    Put<std::uint32_t>(O::Param155, Get32(d, 38));
    Put<std::int32_t>(O::ZoneOffset, static_cast<std::int32_t>(Get32(d, 42)) / 15);
    Put<std::int32_t>(O::DaylightOffset, static_cast<std::int32_t>(Get32(d, 46)) / 15);
    Put<std::int32_t>(O::DateFormat, static_cast<std::int32_t>(Get32(d, 50)));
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
    Put<std::uint32_t>(O::NominalRate, Get32(d, 18));
    Put<std::uint32_t>(O::MinRate, Get32(d, 22));
    Put<std::uint32_t>(O::MaxRate, Get32(d, 26));
    Put<std::uint64_t>(O::CounterToNsFactor, std::uint64_t{Get32(d, 30)} | std::uint64_t{Get32(d, 34)} << 32);
    Put<std::uint64_t>(O::CounterToFractionFactor, std::uint64_t{Get32(d, 38)} | std::uint64_t{Get32(d, 42)} << 32);
    return true;
  }
  if (NameIs(d, "DtmSyncReceipt")) {
    SystemTime::CallTimeReceiptCallbacks(d + 18, 37);
    return true;
  }
  return false;
}

void CSystemTimeTask::ApplySynchronisation(const CPreciseTime& messageTime, std::uint32_t messageCounter) {
  CPreciseTime current;
  std::uint32_t counter = 0;
  if (!SystemTime::GetPreciseTimeAndCounter(current, counter)) return;
  CPreciseTime advanced = messageTime;
  advanced.AddNanoseconds(SystemTime::CounterToNs(counter - messageCounter));
  ++m_SyncCount;
  std::int64_t deviation = current.Difference(advanced);
  if (deviation < 0) deviation = -deviation;
  std::uint32_t tolerated = Read<std::uint32_t>(O::MaxDeviation);
  if (deviation > static_cast<std::int64_t>(tolerated) || deviation >= (1LL << 32)) {
    SystemTime::SetSyncToTime(messageTime, messageCounter);
    Put<std::int32_t>(O::RateCorrection, Read<std::int32_t>(O::NominalRate));
  }
}

void CSystemTimeTask::EstimateRate(std::uint32_t zdatRz, const CPreciseTime& messageTime,
                                   std::uint32_t messageCounter) {
  CPreciseTime current;
  std::uint32_t counter = 0;
  if (!SystemTime::GetPreciseTimeAndCounter(current, counter)) return;
  const std::int64_t local = TotalNs(current) - SystemTime::CounterToNs(counter - messageCounter);
  const std::int64_t master = TotalNs(messageTime);
  const std::int64_t nominal = Read<std::int32_t>(O::NominalRate);
  constexpr std::int64_t kWindow = 128LL * 1000000000LL;
  if (m_HavePrevious && zdatRz - m_PreviousZdatRz < 128000u) {
    const std::int64_t interval = master - m_PreviousMaster;
    const std::int64_t localInterval = local - m_PreviousMaster;
    // Only a forward interval within the window: a zero or negative one
    // would divide by nothing or turn the estimate round.
    if (interval > 0 && interval < kWindow && localInterval > 0 && localInterval < kWindow) {
      __int128 num = static_cast<__int128>(nominal) * localInterval + interval / 2;
      m_Estimate = static_cast<std::int64_t>(num / interval);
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
  std::int64_t low = Read<std::int32_t>(O::MinRate);
  std::int64_t high = Read<std::int32_t>(O::MaxRate);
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
