#include "SystemTime.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CallError.h"
#include "IoLib.h"
#include "Pipe.h"

namespace SystemTime {

namespace {
std::atomic<std::uint8_t*> g_Region{nullptr};
std::atomic<bool> g_TestRegion{false};
std::atomic<int> g_Device{-1};
std::atomic<std::uint32_t> g_SeenVersion{0xFFFFFFFFu};

// Latched time and counter (all ones until latched).
std::atomic<std::uint64_t> g_LatchedStamp{~0ull};
std::atomic<std::uint32_t> g_LatchedCounter{~0u};

TimeReceiptCallback g_Callbacks[10] = {};
int g_CallbackCount = 0;

std::uint8_t* Region() { return g_Region.load(std::memory_order_acquire); }

template <typename T>
T Load(const std::uint8_t* r, std::size_t offset) {
  std::atomic_thread_fence(std::memory_order_acquire);
  T v;
  std::memcpy(&v, r + offset, sizeof(T));
  return v;
}

template <typename T>
void Store(std::uint8_t* r, std::size_t offset, T v) {
  std::memcpy(r + offset, &v, sizeof(T));
  std::atomic_thread_fence(std::memory_order_release);
}

std::uint32_t Counter(const std::uint8_t* r) { return Load<std::uint32_t>(r, Offset::ClockCounter); }

// Region for a read: attached on demand; traces the line when missing.
std::uint8_t* ForRead(const char* missing) {
  std::uint8_t* r = Region();
  if (r == nullptr && AttachSystemTime() == 0) r = Region();
  if (r == nullptr && missing != nullptr) TracePrintf("%s", missing);
  return r;
}
}  // namespace

std::uint8_t* GetRegion() { return Region(); }

void SetRegionForTest(std::uint8_t* region) {
  g_TestRegion.store(region != nullptr);
  g_Region.store(region, std::memory_order_release);
  g_SeenVersion.store(0xFFFFFFFFu);
  g_LatchedStamp.store(~0ull);
  g_LatchedCounter.store(~0u);
}

int AttachSystemTime() {
  if (Region() != nullptr) return 0;
  int fd = g_Device.load();
  if (fd < 0) {
    fd = Platform::open("/SystemTime", 0, 0);
    if (fd >= 0) {
      int expected = -1;
      if (!g_Device.compare_exchange_strong(expected, fd)) {
        Platform::close(fd);
        fd = expected;
      }
    }
  }
  void* address = nullptr;
  if (fd >= 0 && Platform::ioctl(fd, Platform::Abi::kSystemTimeRegion, &address) >= 0 && address != nullptr) {
    std::uint8_t* none = nullptr;
    g_Region.compare_exchange_strong(none, static_cast<std::uint8_t*>(address));
    return 0;
  }
  TracePrintf("ERROR: special shared data of System Time not available");
  return 1400;
}

std::uint32_t GetSystemClockSharedData() {
  std::uint8_t* r = ForRead("ERROR: SystemClockSharedData not available");
  if (r == nullptr) return 0;
  std::uint32_t a = Counter(r);
  for (;;) {
    std::uint32_t b = Counter(r);
    if (a == b) return a;
    a = b;
  }
}

bool GetPreciseTimeAndCounter(CPreciseTime& time, std::uint32_t& counter) {
  std::uint8_t* r = ForRead("ERROR: SystemClockSharedData not available");
  if (r == nullptr) return false;
  for (;;) {
    std::uint32_t before = Counter(r);
    std::int32_t ns = Load<std::int32_t>(r, Offset::CurrentTime);
    std::uint64_t stamp = Load<std::uint64_t>(r, Offset::CurrentTime + 4);
    if (Counter(r) == before) {
      time.SetRaw(ns, CUtcTimeStamp::FromValue(stamp));
      counter = before;
      return true;
    }
  }
}

bool GetTimeAndCounter(CUtcTimeStamp& stamp, std::uint32_t& counter) {
  CPreciseTime t;
  std::uint32_t c = 0;
  if (!GetPreciseTimeAndCounter(t, c)) return false;
  stamp = t.GetTimeStamp();
  counter = c;
  return true;
}

void GetPreciseTime(CPreciseTime& out) {
  std::uint32_t c = 0;
  if (!GetPreciseTimeAndCounter(out, c)) out = CPreciseTime();
  if (Region() == nullptr) out.SetRaw(0, CUtcTimeStamp());
}

CUtcTimeStamp GetCurrentTimeStamp() {
  if (Region() == nullptr && AttachSystemTime() != 0) return CUtcTimeStamp();
  std::uint8_t* r = Region();
  for (;;) {
    std::uint32_t before = Counter(r);
    std::uint64_t stamp = Load<std::uint64_t>(r, Offset::CurrentTime + 4);
    if (Counter(r) == before) return CUtcTimeStamp::FromValue(stamp);
  }
}

SLocalize GetLocalizeSharedData() {
  SLocalize loc{};
  loc.dateFormat = 2;
  std::uint8_t* r = Region();
  if (r == nullptr) {
    // A time text must not fail for want of the region: defaults, no trace.
    return loc;
  }
  for (;;) {
    std::uint32_t before = Counter(r);
    loc.zoneQuarterHours = Load<std::int32_t>(r, Offset::ZoneOffset);
    loc.daylightQuarterHours = Load<std::int32_t>(r, Offset::DaylightOffset);
    loc.daylightInUse = Load<std::uint8_t>(r, Offset::DaylightInUse);
    loc.localOffsetSeconds = Load<std::int32_t>(r, Offset::LocalOffsetSeconds);
    loc.dateFormat = Load<std::int32_t>(r, Offset::DateFormat);
    std::memcpy(loc.tzRule, r + Offset::TzRule, Offset::TzRuleSize);
    loc.tzRule[Offset::TzRuleSize] = 0;
    loc.parameterVersion = Load<std::uint32_t>(r, Offset::ParameterVersion);
    if (Counter(r) == before) break;
  }
  loc.present = true;
  return loc;
}

std::uint32_t GetZdatRz() {
  std::uint8_t* r = ForRead("ERROR: ZdatRz not available");
  return r == nullptr ? 0 : static_cast<std::uint32_t>(Load<std::uint64_t>(r, Offset::ZdatRz));
}

std::uint64_t GetZdatRzU64() {
  std::uint8_t* r = ForRead("ERROR: ZdatRzU64 not available");
  if (r == nullptr) return 0;
  for (;;) {
    std::uint32_t before = Counter(r);
    std::uint64_t v = Load<std::uint64_t>(r, Offset::ZdatRz);
    if (Counter(r) == before) return v;
  }
}

std::uint32_t GetFailedMsIntSteps(SFailedMsInt& out) {
  std::uint8_t* r = ForRead("ERROR: Failed msINT Steps not available");
  if (r == nullptr) return 0;
  std::uint32_t event = Load<std::uint32_t>(r, Offset::FailedEvent);
  if (event != 0) {
    for (;;) {
      std::uint32_t before = Counter(r);
      out.event = Load<std::uint32_t>(r, Offset::FailedEvent);
      out.time = CUtcTimeStamp::FromValue(Load<std::uint64_t>(r, Offset::FailedEvent + 4));
      out.missed = Load<std::uint32_t>(r, Offset::FailedEvent + 12);
      out.duplicated = Load<std::uint32_t>(r, Offset::FailedEvent + 16);
      if (Counter(r) == before) break;
    }
  }
  return event;
}

CUtcTimeStamp GetFailedMsIntTime() {
  std::uint8_t* r = ForRead("ERROR: Failed msINT Systime not available");
  if (r == nullptr) return CUtcTimeStamp(0, 0);
  return CUtcTimeStamp::FromValue(Load<std::uint64_t>(r, Offset::FailedEvent + 4));
}

void ClearFailedInterruptMarker() {
  std::uint8_t* r = ForRead("ERROR: marker FailedInterrupt not setable");
  if (r == nullptr) return;
  Store<std::uint32_t>(r, Offset::FailedEvent, 0);
  Store<std::uint32_t>(r, Offset::FailedEvent + 12, 0);
  Store<std::uint32_t>(r, Offset::FailedEvent + 16, 0);
}

void SetSyncToTime(const CPreciseTime& time, std::uint32_t counter) {
  std::uint8_t* r = ForRead("ERROR: SyncToTime not settable");
  if (r == nullptr) return;
  Store<std::uint32_t>(r, Offset::SyncToTime, counter);
  Store<std::uint32_t>(r, Offset::SyncToTime + 16, counter + 1);
  Store<std::int32_t>(r, Offset::SyncToTime + 4, time.GetNanoseconds());
  Store<std::uint64_t>(r, Offset::SyncToTime + 8, time.RawTimeStamp().GetValue());
  Store<std::uint32_t>(r, Offset::SyncToTime + 16, counter);
}

namespace {
void ChangeQuality(bool failure, bool flag) {
  std::uint8_t* r = Region();
  if (r == nullptr && AttachSystemTime() != 0) return;
  r = Region();
  CUtcTimeStamp t = CUtcTimeStamp::FromValue(Load<std::uint64_t>(r, Offset::CurrentTime + 4));
  if (failure) {
    t.SetClockFailure(flag);
  } else {
    t.SetClockNotSynchronized(flag);
  }
  Store<std::uint8_t>(r, Offset::CurrentTime + 4, t.GetQuality());
}
}  // namespace

void SetSystemClockFailure(bool flag) { ChangeQuality(true, flag); }
void SetSystemClockNotSynchronized(bool flag) { ChangeQuality(false, flag); }

void SetTimeZoneOffset(std::int32_t quarterHours) {
  std::uint8_t* r = ForRead(nullptr);
  if (r != nullptr) Store<std::int32_t>(r, Offset::ZoneOffset, quarterHours);
}

std::int32_t GetTimeZoneOffset() {
  std::uint8_t* r = ForRead(nullptr);
  return r != nullptr ? Load<std::int32_t>(r, Offset::ZoneOffset) : 0;
}

void RefreshTimeZoneRule() {
  std::uint8_t* r = Region();
  if (r == nullptr) return;
  std::uint32_t version = Load<std::uint32_t>(r, Offset::ParameterVersion);
  if (version == g_SeenVersion.load()) return;
  char rule[Offset::TzRuleSize + 1];
  std::memcpy(rule, r + Offset::TzRule, Offset::TzRuleSize);
  rule[Offset::TzRuleSize] = 0;
  if (rule[0] != 0) {
    ::setenv("TZ", rule, 1);
  } else {
    ::setenv("TZ", "UTC0", 1);
  }
  ::tzset();
  g_SeenVersion.store(version);
}

bool IsDaylightSavingTime() {
  RefreshTimeZoneRule();
  std::time_t seconds = static_cast<std::time_t>(CUtcTimeStamp::Now().GetSeconds());
  std::tm tm{};
  return localtime_r(&seconds, &tm) != nullptr && tm.tm_isdst > 0;
}

CUtcTimeStamp LatchSystemTime() {
  CUtcTimeStamp stamp;
  std::uint32_t counter = 0;
  if (!GetTimeAndCounter(stamp, counter)) return CUtcTimeStamp();
  g_LatchedStamp.store(stamp.GetValue());
  g_LatchedCounter.store(counter);
  return stamp;
}

std::uint32_t LatchZdatRz(int flag) {
  if (flag != 1) return 0;
  std::uint8_t* r = ForRead("ERROR: ZdatRz not available");
  if (r == nullptr) return 0;
  std::uint32_t z = GetZdatRz();
  Store<std::uint32_t>(r, Offset::LatchedZdatRz, z);
  return z;
}

namespace {
std::uint64_t Factor(std::size_t offset) {
  std::uint8_t* r = Region();
  return r != nullptr ? Load<std::uint64_t>(r, offset) : 0;
}
std::int64_t SignedCount(std::uint32_t count) {
  // A count just below the wrap is a small negative difference.
  return count > 0xFFCDFFFFu ? static_cast<std::int64_t>(static_cast<std::int32_t>(count)) : std::int64_t{count};
}

// A factor in the region is the kernel's (or one the module checked), but a
// result that would not fit 64 bits is held at the limit, never wrapped.
std::int64_t Saturate(__int128 v) {
  constexpr __int128 kMax = INT64_MAX;
  constexpr __int128 kMin = INT64_MIN;
  return static_cast<std::int64_t>(v > kMax ? kMax : v < kMin ? kMin : v);
}
}  // namespace

std::int64_t CounterToNs(std::uint32_t count) {
  __int128 product = static_cast<__int128>(SignedCount(count)) * static_cast<__int128>(Factor(Offset::CounterToNsFactor));
  return Saturate(product >> 26);
}

std::int64_t CounterToFractionUnits(std::uint32_t count) {
  std::int64_t c = SignedCount(count);
  __int128 product = static_cast<__int128>(c) * static_cast<__int128>(Factor(Offset::CounterToFractionFactor));
  if (c > 0) return Saturate((product + (__int128{1} << 25)) >> 26);
  return Saturate(-(((__int128{1} << 25) - product) >> 26));
}

bool RegisterTimeReceiptCallback(TimeReceiptCallback callback) {
  for (int i = 0; i < g_CallbackCount; ++i) {
    if (g_Callbacks[i] == callback) return true;
  }
  if (g_CallbackCount >= 10) {
    CallError(5484, 0, 100, " ");
    return false;
  }
  g_Callbacks[g_CallbackCount++] = callback;
  return true;
}

void CallTimeReceiptCallbacks(const std::uint8_t* receipt, std::size_t size) {
  for (int i = 0; i < g_CallbackCount; ++i) {
    if (g_Callbacks[i] != nullptr) g_Callbacks[i](receipt, size);
  }
}

void GetLatched(CUtcTimeStamp& stamp, std::uint32_t& counter, bool& valid) {
  std::uint64_t s = g_LatchedStamp.load();
  valid = s != ~0ull;
  stamp = valid ? CUtcTimeStamp::FromValue(s) : CUtcTimeStamp();
  counter = g_LatchedCounter.load();
}

}  // namespace SystemTime

CUtcTimeStamp CUtcTimeStamp::Now() { return SystemTime::GetCurrentTimeStamp(); }

void CPreciseTime::AddCounterTicks(std::int32_t ticks) {
  AddNanoseconds(SystemTime::CounterToNs(static_cast<std::uint32_t>(ticks)));
}
