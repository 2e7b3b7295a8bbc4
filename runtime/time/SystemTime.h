// Access to the shared system-time region "/SystemTime" that the kernel
// keeps current, and the conversions between clock-counter values and times.
//
// Every read of fields that change together is a consistent read against the
// clock counter (repeated until the counter is the same before and after).
// Without the region every read gives its default and traces a line; writes
// are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CPreciseTime.h"
#include "CUtcTimeStamp.h"

namespace SystemTime {

// Byte offsets of the region.
namespace Offset {
inline constexpr std::size_t ZoneOffset = 0;
inline constexpr std::size_t DaylightOffset = 4;
inline constexpr std::size_t DaylightInUse = 8;
inline constexpr std::size_t LocalOffsetSeconds = 9;
inline constexpr std::size_t DateFormat = 13;
inline constexpr std::size_t TzRule = 17;
inline constexpr std::size_t TzRuleSize = 50;
inline constexpr std::size_t NewParameters = 66;
inline constexpr std::size_t ClockCounter = 67;
inline constexpr std::size_t CurrentTime = 71;  // ns (32), stamp (64)
inline constexpr std::size_t ZdatRz = 83;
inline constexpr std::size_t FailedEvent = 91;  // event, stamp, missed, duplicated
inline constexpr std::size_t SyncToTime = 111;  // leading seq, time (12 bytes), trailing seq
inline constexpr std::size_t MaxDeviation = 131;
inline constexpr std::size_t Param135 = 135;
inline constexpr std::size_t ParameterVersion = 139;
inline constexpr std::size_t Param147 = 147;
inline constexpr std::size_t Param151 = 151;
inline constexpr std::size_t Param155 = 155;
inline constexpr std::size_t FilterWeight = 159;
inline constexpr std::size_t NominalRate = 163;
inline constexpr std::size_t MinRate = 167;
inline constexpr std::size_t MaxRate = 171;
inline constexpr std::size_t CounterToNsFactor = 175;
inline constexpr std::size_t CounterToFractionFactor = 183;
inline constexpr std::size_t RateCorrection = 191;
inline constexpr std::size_t SyncQuality = 195;
inline constexpr std::size_t LatchedZdatRz = 196;
inline constexpr std::size_t KernelWord = 200;
inline constexpr std::size_t RegionSize = 204;
}  // namespace Offset

// Localisation as the region carries it.
struct SLocalize {
  std::int32_t zoneQuarterHours;
  std::int32_t daylightQuarterHours;
  std::uint8_t daylightInUse;
  std::int32_t localOffsetSeconds;
  std::int32_t dateFormat;  // 0 d.m.y, 1 m/d/y, 2 y-m-d
  char tzRule[Offset::TzRuleSize + 1];
  std::uint32_t parameterVersion;
  bool present;  // false: defaults (no region)
};

struct SFailedMsInt {
  std::uint32_t event;
  CUtcTimeStamp time;
  std::uint32_t missed;
  std::uint32_t duplicated;
};

// The region's address; null while it is not available. Tests may hand a
// region of their own (RegionSize bytes) with SetRegionForTest.
std::uint8_t* GetRegion();
void SetRegionForTest(std::uint8_t* region);

// 0 when the region is reachable; else traces and answers 1400.
int AttachSystemTime();
std::uint32_t GetSystemClockSharedData();
void GetPreciseTime(CPreciseTime& out);
CUtcTimeStamp GetCurrentTimeStamp();
bool GetTimeAndCounter(CUtcTimeStamp& stamp, std::uint32_t& counter);
bool GetPreciseTimeAndCounter(CPreciseTime& time, std::uint32_t& counter);
SLocalize GetLocalizeSharedData();
std::uint32_t GetZdatRz();
std::uint64_t GetZdatRzU64();
std::uint32_t GetFailedMsIntSteps(SFailedMsInt& out);
CUtcTimeStamp GetFailedMsIntTime();
void ClearFailedInterruptMarker();
void SetSyncToTime(const CPreciseTime& time, std::uint32_t counter);
void SetSystemClockFailure(bool flag);
void SetSystemClockNotSynchronized(bool flag);
void SetTimeZoneOffset(std::int32_t quarterHours);
std::int32_t GetTimeZoneOffset();
// Applies the region's "TZ" rule to the process when its version changed.
void RefreshTimeZoneRule();
bool IsDaylightSavingTime();
CUtcTimeStamp LatchSystemTime();
std::uint32_t LatchZdatRz(int flag);
std::int64_t CounterToNs(std::uint32_t count);
std::int64_t CounterToFractionUnits(std::uint32_t count);

// Registers a callback for "DtmSyncReceipt" messages (37 bytes); at most ten.
using TimeReceiptCallback = void (*)(const std::uint8_t* receipt, std::size_t size);
bool RegisterTimeReceiptCallback(TimeReceiptCallback callback);
void CallTimeReceiptCallbacks(const std::uint8_t* receipt, std::size_t size);
// The latched stamp and counter; valid false until LatchSystemTime.
void GetLatched(CUtcTimeStamp& stamp, std::uint32_t& counter, bool& valid);

}  // namespace SystemTime

#include "CClockCount.h"
