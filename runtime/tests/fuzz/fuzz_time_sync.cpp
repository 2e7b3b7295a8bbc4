// Time-sync datagrams as the main board's tunnel delivers them: the input is
// a sequence of 109-byte datagrams, each handed to the system-time task over
// the host kernel's real "/SystemTime" region. Whatever they carry, the task
// never overflows (UBSan), the region's clock goes back only when the task
// handed the kernel a time (a step it took), and the conversions of clock
// counts stay usable.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CClockCount.h"
#include "CSystemTimeTask.h"
#include "CTimeSyncTunnel.h"
#include "InProcessHost.h"
#include "SystemTime.h"

namespace {

Host::CKernel& Kernel() {
  static Host::CKernel& kernel = [] () -> Host::CKernel& {
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.systemTimeThread = false;  // the region moves only where this target says
    return Host::BindInProcess(settings);
  }();
  return kernel;
}

std::int64_t RegionNs() {
  CPreciseTime t;
  SystemTime::GetPreciseTime(t);
  return static_cast<std::int64_t>(t.RawTimeStamp().GetSeconds()) * 1000000000LL + t.GetNanoseconds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host::CKernel& kernel = Kernel();
  std::uint8_t* region = kernel.SystemTimeRegion();
  // The discipline fields as the kernel set them, restored for every input so
  // that each input replays alone.
  static std::uint8_t discipline[SystemTime::Offset::RegionSize];
  static const bool saved = [&] {
    if (SystemTime::AttachSystemTime() != 0) std::abort();
    std::memcpy(discipline, region, sizeof discipline);
    return true;
  }();
  (void)saved;
  constexpr std::size_t kFirst = SystemTime::Offset::MaxDeviation;
  constexpr std::size_t kLast = SystemTime::Offset::SyncQuality;
  std::memcpy(region + kFirst, discipline + kFirst, kLast - kFirst);
  std::memcpy(region, discipline, SystemTime::Offset::NewParameters);  // localisation

  static std::int64_t last = 0;
  // One task for the process, as in the module (a task object is not meant
  // to be destroyed: its destructor reports).
  static CSystemTimeTask& task = *[] {
    auto* t = new CSystemTimeTask;
    t->SetTunnel(nullptr);
    return t;
  }();
  for (std::size_t at = 0; at + CTimeSyncTunnel::kDatagramSize <= size; at += CTimeSyncTunnel::kDatagramSize) {
    constexpr std::size_t kMailbox = 20;  // sequence words and time
    std::uint8_t mailbox[kMailbox];
    std::memcpy(mailbox, region + SystemTime::Offset::SyncToTime, kMailbox);
    task.HandleDatagram(data + at, CTimeSyncTunnel::kDatagramSize);
    const bool handed = std::memcmp(mailbox, region + SystemTime::Offset::SyncToTime, kMailbox) != 0;
    kernel.UpdateSystemTime();
    const std::int64_t now = RegionNs();
    if (now < last && !handed) std::abort();  // the clock went back by itself
    last = now;
    // The later time arithmetic of the module with whatever factors stand.
    const CClockCount count(SystemTime::GetSystemClockSharedData());
    const CClockCount later = count.AddDuration(1000000000LL);
    const CClockCount earlier = count.AddDuration(-1000000000LL);
    (void)later.Difference(earlier);
    (void)earlier.GetTimeStamp(false);
    CPreciseTime t;
    SystemTime::GetPreciseTime(t);
    t.AddCounterTicks(-66670);
  }
  return 0;
}
