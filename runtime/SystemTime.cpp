#include "SystemTime.h"

#include <cstring>

#include "CallError.h"

namespace SystemTime {

namespace {
std::uint8_t* g_Region = nullptr;

template <typename T>
T Load(std::size_t offset) {
  T v;
  std::memcpy(&v, g_Region + offset, sizeof(T));
  return v;
}
template <typename T>
void Store(std::size_t offset, T v) {
  std::memcpy(g_Region + offset, &v, sizeof(T));
}
std::uint32_t Counter() {
  return __atomic_load_n(reinterpret_cast<volatile std::uint32_t*>(g_Region + Offset::ClockCounter), __ATOMIC_ACQUIRE);
}
}  // namespace

std::uint8_t* GetRegion() { return g_Region; }
void SetRegionForTest(std::uint8_t* region) { g_Region = region; }

int AttachSystemTime() {
  if (g_Region != nullptr) return 0;
  TracePrintf("ERROR: special shared data of System Time not available");
  return 1400;
}

std::uint32_t GetSystemClockSharedData() {
  if (AttachSystemTime() != 0) {
    TracePrintf("ERROR: SystemClockSharedData not available");
    return 0;
  }
  std::uint32_t a = Counter();
  for (;;) {
    std::uint32_t b = Counter();
    if (a == b) return a;
    a = b;
  }
}

bool GetPreciseTimeAndCounter(CPreciseTime& time, std::uint32_t& counter) {
  if (AttachSystemTime() != 0) {
    TracePrintf("ERROR: SystemClockSharedData not available");
    return false;
  }
  for (;;) {
    std::uint32_t before = Counter();
    std::int32_t ns = Load<std::int32_t>(Offset::CurrentTime);
    std::uint64_t stamp = Load<std::uint64_t>(Offset::CurrentTime + 4);
    std::uint32_t after = Counter();
    if (before == after) {
      time.SetRaw(ns, CUtcTimeStamp::FromValue(stamp));
      counter = before;
      return true;
    }
  }
}

CUtcTimeStamp GetCurrentTimeStamp() {
  CPreciseTime t;
  std::uint32_t c = 0;
  if (g_Region == nullptr || !GetPreciseTimeAndCounter(t, c)) return CUtcTimeStamp();
  return t.RawTimeStamp();
}

}  // namespace SystemTime

CUtcTimeStamp CUtcTimeStamp::Now() { return SystemTime::GetCurrentTimeStamp(); }

namespace SystemTime {

SLocalize GetLocalizeSharedData() {
  SLocalize loc{};
  loc.dateFormat = 2;
  if (g_Region == nullptr) return loc;
  for (;;) {
    std::uint32_t before = Counter();
    loc.zoneQuarterHours = Load<std::int32_t>(Offset::ZoneOffset);
    loc.daylightQuarterHours = Load<std::int32_t>(Offset::DaylightOffset);
    loc.daylightInUse = Load<std::uint8_t>(Offset::DaylightInUse);
    loc.localOffsetSeconds = Load<std::int32_t>(Offset::LocalOffsetSeconds);
    loc.dateFormat = Load<std::int32_t>(Offset::DateFormat);
    std::memcpy(loc.tzRule, g_Region + Offset::TzRule, Offset::TzRuleSize);
    loc.tzRule[Offset::TzRuleSize] = 0;
    loc.parameterVersion = Load<std::uint32_t>(Offset::ParameterVersion);
    if (Counter() == before) break;
  }
  loc.present = true;
  return loc;
}

void RefreshTimeZoneRule() {}

}  // namespace SystemTime
