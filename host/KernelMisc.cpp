// Ticks and clocks, the "/SystemTime" region, process calls, host settings
// and the host's own services 128 to 143.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "CKernel.h"
#include "I2cDevice.h"
#include "EthernetDevice.h"

namespace Host {
namespace {
using namespace Platform::Abi;

CKernel& K() { return *CKernel::Instance(); }

// The region's clock counter runs at 66.67 MHz, ZdatRz counts milliseconds.
constexpr double kCounterHz = 66670000.0;
constexpr std::size_t kOffCounter = 67;
constexpr std::size_t kOffNs = 71;
constexpr std::size_t kOffStamp = 75;
constexpr std::size_t kOffZdatRz = 83;
constexpr std::size_t kOffMailbox = 111;
constexpr std::size_t kOffNominalRate = 163;
constexpr std::size_t kOffFactorNs = 175;
constexpr std::size_t kOffFactorFraction = 183;
constexpr std::size_t kOffRateCorrection = 191;
// Corrections of the time up to this are slewed, larger ones step.
constexpr std::int64_t kSlewLimitNs = 128000000;

template <class T>
void Put(std::uint8_t* region, std::size_t offset, T value) {
  std::memcpy(region + offset, &value, sizeof value);
}
template <class T>
T Get(const std::uint8_t* region, std::size_t offset) {
  T value;
  std::memcpy(&value, region + offset, sizeof value);
  return value;
}

std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::int64_t RealtimeNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A whole number of the given width: decimal, or hexadecimal with "0x";
// anything else (a sign, trailing text, a value too big) throws.
std::uint64_t ParseNumber(const std::string& text, std::uint64_t largest) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) throw std::invalid_argument(text);
  std::size_t used = 0;
  const unsigned long long v = std::stoull(text, &used, 0);
  if (used != text.size() || v > largest) throw std::out_of_range(text);
  return v;
}

std::vector<std::uint8_t> ParseRecordValue(const std::string& value) {
  std::vector<std::uint8_t> bytes;
  if (value.rfind("hex:", 0) == 0) {
    std::string hex;
    for (char c : value.substr(4)) {
      if (std::isxdigit(static_cast<unsigned char>(c))) {
        hex += c;
      } else if (c != ' ' && c != '\t') {
        throw std::invalid_argument(value);
      }
    }
    if (hex.size() % 2 != 0) throw std::invalid_argument(value);  // half a byte
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
  }
  if (value.rfind("u16:", 0) == 0 || value.rfind("u32:", 0) == 0) {
    const bool wide = value[1] == '3';
    const std::uint64_t v = ParseNumber(value.substr(4), wide ? 0xFFFFFFFFu : 0xFFFFu);
    const std::size_t n = wide ? 4 : 2;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return bytes;
  }
  const std::string text = value.rfind("text:", 0) == 0 ? value.substr(5) : value;
  bytes.assign(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}
}  // namespace

// ---- board description --------------------------------------------------------

void CKernel::LoadBoardFile() {
  std::string path = m_Settings.boardFile.empty() ? m_RunDir + "/host.cfg" : m_Settings.boardFile;
  std::ifstream in(path);
  if (!in) {
    ReadBoardDescription(std::string(), path);
    if (!m_Settings.boardFile.empty()) ConsolePrintf("host: board file %s cannot be read, defaults apply\n", path.c_str());
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  ReadBoardDescription(text.str(), path);
}

void CKernel::ReadBoardDescription(const std::string& text, const std::string& where) {
  // Defaults that let the module start: a plain board of this simulation.
  m_FpgaVersion = (1u << 24) | (0u << 17) | (0u << 10) | 1u;  // 1.0.0 build 1
  // The boot stages before the module: RUNUP, BOOTREADY, TFFSREADY, NFSREADY, MOUNTREADY.
  SetStartupStates("1,2,3,4,5");
  m_BoardRecords.clear();
  ClearI2cSlaves();
  m_BoardRecords[1000] = ParseRecordValue("text:DARU host kernel 1.0");
  m_BoardRecords[18] = ParseRecordValue("u16:1");
  m_BoardRecords[8] = ParseRecordValue("hex:02 00 00 00 00 01");
  m_BoardRecords[7] = ParseRecordValue("text:SIM-PCB");
  m_BoardRecords[6] = ParseRecordValue("text:C00000000");
  m_BoardRecords[5] = ParseRecordValue("text:BF0000000");
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      const auto b = s.find_first_not_of(" \t\r");
      const auto e = s.find_last_not_of(" \t\r");
      return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    try {
      if (key == "fpga") {
        m_FpgaVersion = static_cast<std::uint32_t>(ParseNumber(value, 0xFFFFFFFFu));
      } else if (key == "startstates") {
        SetStartupStates(value);
      } else if (key.rfind("record.", 0) == 0) {
        const auto id = static_cast<std::uint32_t>(ParseNumber(key.substr(7), 0xFFFFFFFFu));
        m_BoardRecords[id] = ParseRecordValue(value);
      } else if (key.rfind("i2c.", 0) == 0) {
        // i2c.<bus>.<channel>.<address>[.<register>]
        std::vector<std::uint64_t> parts;
        std::size_t pos = 4;
        while (pos <= key.size()) {
          const std::size_t dot = std::min(key.find('.', pos), key.size());
          parts.push_back(ParseNumber(key.substr(pos, dot - pos), 0xFFFFu));
          pos = dot + 1;
        }
        if ((parts.size() != 3 && parts.size() != 4) ||
            !SetI2cSlaveBytes(static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2]),
                              parts.size() == 4 ? static_cast<std::uint32_t>(parts[3]) : 0, ParseRecordValue(value)))
          throw std::invalid_argument(key);
      } else {
        ConsolePrintf("host: %s:%d: unknown key \"%.64s\" ignored\n", where.c_str(), lineNo, key.c_str());
      }
    } catch (const std::exception&) {
      ConsolePrintf("host: %s:%d: bad value \"%.64s\" of \"%.64s\" ignored\n", where.c_str(), lineNo, value.c_str(),
                    key.c_str());
    }
  }
}

void CKernel::ReloadBoardFile(const std::string& path) {
  m_Settings.boardFile = path;
  LoadBoardFile();
}

// Comma list of the start-up states (1 to 28) the boot stages reached; others are ignored.
void CKernel::SetStartupStates(const std::string& list) {
  std::fill(std::begin(m_StartupStates), std::end(m_StartupStates), 0);
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(pos, end - pos);
    char* stop = nullptr;
    const long n = std::strtol(item.c_str(), &stop, 10);
    if (stop != item.c_str() && n >= 1 && n <= 28) m_StartupStates[n] = 1;
    pos = end + 1;
  }
}

const std::vector<std::uint8_t>* CKernel::BoardRecord(std::uint32_t id) const {
  auto it = m_BoardRecords.find(id);
  return it == m_BoardRecords.end() ? nullptr : &it->second;
}

// ---- "/SystemTime" ---------------------------------------------------------------

void CKernel::StartClockThread() {
  std::uint8_t* r = m_SystemTime;
  const double nsPerCount = 1e9 / kCounterHz;
  // Time stamps carry the fraction of the second in units of 2^-24 s.
  const double fractionPerCount = 16777216.0 / kCounterHz;
  Put<std::uint64_t>(r, kOffFactorNs, static_cast<std::uint64_t>(std::llround(nsPerCount * 67108864.0)));
  Put<std::uint64_t>(r, kOffFactorFraction, static_cast<std::uint64_t>(std::llround(fractionPerCount * 67108864.0)));
  Put<std::uint32_t>(r, kOffNominalRate, 0x6000000);
  Put<std::uint32_t>(r, kOffRateCorrection, 0x6000000);
  Put<std::int32_t>(r, 13, 2);  // date format year-month-day
  m_UtcOffsetNs = RealtimeNs() - MonotonicNs();
  m_TargetOffsetNs = m_UtcOffsetNs;
  m_SlewMono = MonotonicNs();
  UpdateSystemTime();
  if (!m_Settings.systemTimeThread) return;
  m_ClockThread = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "hostClock");
    while (!m_StopClock.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      UpdateSystemTime();
    }
  });
  m_ClockThread.detach();
}

void CKernel::UpdateSystemTime() {
  std::lock_guard<std::mutex> guard(m_SystemTimeLock);
  std::uint8_t* r = m_SystemTime;
  const std::int64_t mono = MonotonicNs();
  const std::uint32_t counter = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<double>(mono) * kCounterHz / 1e9));
  // The module hands a new time through the mailbox: taken when both sequence words agree.
  const std::uint32_t lead = Get<std::uint32_t>(r, kOffMailbox);
  const std::uint32_t trail = Get<std::uint32_t>(r, kOffMailbox + 16);
  if (lead == trail && lead != m_LastMailboxSeq && (lead != 0 || Get<std::uint64_t>(r, kOffMailbox + 8) != 0)) {
    m_LastMailboxSeq = lead;
    const std::int32_t ns = Get<std::int32_t>(r, kOffMailbox + 4);
    const std::uint64_t stamp = Get<std::uint64_t>(r, kOffMailbox + 8);
    const std::int64_t seconds = static_cast<std::int64_t>(stamp >> 32);
    const std::int64_t atCounterNs = seconds * 1000000000LL + ns;
    const std::int64_t sinceCounterNs =
        static_cast<std::int64_t>(static_cast<double>(static_cast<std::int32_t>(counter - lead)) * 1e9 / kCounterHz);
    const std::int64_t target = atCounterNs + sinceCounterNs - mono;
    // A small correction is slewed, so that the time never jumps for it; a
    // larger one steps the clock to the time given, backwards too.
    const std::int64_t step = target - m_UtcOffsetNs;
    if (step > kSlewLimitNs || step < -kSlewLimitNs) m_UtcOffsetNs = target;
    m_TargetOffsetNs = target;
  }
  if (m_UtcOffsetNs == m_TargetOffsetNs) {
    m_SlewMono = mono;
  } else {
    // At most 500 us per second of the clock's own course (1 ns per 2 us,
    // counted from where the last nanosecond was given).
    const std::int64_t room = (mono - m_SlewMono) / 2000;
    if (room > 0) {
      m_UtcOffsetNs += std::clamp(m_TargetOffsetNs - m_UtcOffsetNs, -room, room);
      m_SlewMono += room * 2000;
    }
  }
  // The time stays within what a time stamp can carry (32-bit seconds).
  constexpr std::int64_t kLatestNs = 0xFFFFFFFFLL * 1000000000LL + 999999999LL;
  const std::int64_t utc = std::clamp<std::int64_t>(mono + m_UtcOffsetNs, 0, kLatestNs);
  const std::uint64_t seconds = static_cast<std::uint64_t>(utc / 1000000000LL);
  const std::uint32_t ns = static_cast<std::uint32_t>(utc % 1000000000LL);
  const std::uint64_t fraction = (static_cast<std::uint64_t>(ns) << 24) / 1000000000ULL;
  const std::uint8_t quality = r[kOffStamp];  // kept as the module set it
  const std::uint64_t stamp = (seconds << 32) | (fraction << 8) | quality;
  Put<std::uint32_t>(r, kOffCounter, counter);
  Put<std::uint32_t>(r, kOffNs, ns);
  Put<std::uint64_t>(r, kOffStamp, stamp);
  Put<std::uint64_t>(r, kOffZdatRz, static_cast<std::uint64_t>(mono / 1000000));
  std::atomic_thread_fence(std::memory_order_release);
}

// ---- slots -----------------------------------------------------------------------

Word SysTickGet(const Word*) { return static_cast<Word>(static_cast<std::uint32_t>(K().Ticks())); }
Word SysTick64Get(const Word*) { return static_cast<Word>(K().Ticks()); }

// (command, clock id, out)
Word SysClockCtl(const Word* a) {
  void* out = reinterpret_cast<void*>(a[2]);
  if (out == nullptr) {
    SetErrno(EINVAL);
    return -1;
  }
  switch (static_cast<int>(a[0])) {
    case kClockGetTime: {
      const std::int64_t ns = a[1] == kClockMonotonic ? MonotonicNs() : RealtimeNs();
      STimeSpec ts{ns / 1000000000LL, static_cast<long>(ns % 1000000000LL)};
      std::memcpy(out, &ts, sizeof ts);
      return 0;
    }
    case kClockGetRes: {
      STimeSpec ts{0, 1};
      std::memcpy(out, &ts, sizeof ts);
      return 0;
    }
    case kClockPerfCounter: {
      const std::uint64_t v = static_cast<std::uint64_t>(MonotonicNs());
      std::memcpy(out, &v, sizeof v);
      return 0;
    }
    case kClockPerfFrequency: {
      const std::uint64_t v = 1000000000ULL;
      std::memcpy(out, &v, sizeof v);
      return 0;
    }
    default:
      SetErrno(EINVAL);
      return -1;
  }
}

// (status): the module asks to end; the calling task ends.
Word SysExit(const Word* a) {
  K().RequestExit(static_cast<int>(a[0]));
  CTask* self = K().CurrentTask();
  if (!self->adopted) {
    K().RemoveObject(self->id);
    ::pthread_exit(nullptr);
  }
  return 0;
}

Word SysFini(const Word*) { return 0; }
Word SysGetpid(const Word*) { return ::getpid(); }

namespace {
Word NotSupported() {
  SetErrno(ENOSYS);
  return -1;
}
}  // namespace

Word SysRtpSpawn(const Word*) { return NotSupported(); }
Word SysRtpInfoGet(const Word*) { return NotSupported(); }
Word SysMmap(const Word*) { return NotSupported(); }
Word SysWaitpid(const Word*) {
  SetErrno(ECHILD);
  return -1;
}
Word SysTimerCtl(const Word*) { return NotSupported(); }
Word SysTimer_open(const Word*) { return NotSupported(); }

// (kind, text, ...): recorded on the console
Word SysEdrErrorInject(const Word* a) {
  const char* text = reinterpret_cast<const char*>(a[1]);
  K().ConsolePrintf("host: error record %ld: %s\n", static_cast<long>(a[0]), text != nullptr ? text : "");
  return 0;
}
Word SysEdrFlagsGet(const Word*) { return 0; }
Word SysSetprlimit(const Word*) { return 0; }
// (resource, limit out {current, maximum})
Word SysGetprlimit(const Word* a) {
  auto* out = reinterpret_cast<std::uint64_t*>(a[1]);
  if (out != nullptr) out[0] = out[1] = ~0ULL;
  return 0;
}

// (key, out buffer, size): a host setting as text
Word SysSysctl(const Word* a) {
  const char* key = reinterpret_cast<const char*>(a[0]);
  char* out = reinterpret_cast<char*>(a[1]);
  const Word size = a[2];
  if (key == nullptr) {
    SetErrno(EINVAL);
    return -1;
  }
  std::string value;
  const SHostSettings& s = K().Settings();
  if (std::strcmp(key, "host.moduleAddress") == 0) value = s.moduleAddress;
  else if (std::strcmp(key, "host.mainboardAddress") == 0) value = s.mainboardAddress;
  else if (std::strcmp(key, "host.runDirectory") == 0) value = K().RunDirectory();
  else {
    SetErrno(ENOENT);
    return -1;
  }
  if (out == nullptr || size <= static_cast<Word>(value.size())) {
    SetErrno(ERANGE);
    return -1;
  }
  std::memcpy(out, value.c_str(), value.size() + 1);
  return static_cast<Word>(value.size());
}

// (eight words, service number)
Word SysDynSyscallDispatchSimu(const Word* a) { return K().DynService(a); }

Word CKernel::DynService(const Word* a) {
  const int service = static_cast<int>(a[8]);
  switch (service) {
    case 128: {  // console print: w0..w3, format, va_list pointer
      const char* format = reinterpret_cast<const char*>(a[4]);
      if (format == nullptr) return 0;
      char buffer[2048];
      int n;
      if (a[5] != 0) {
        va_list copy;
        va_copy(copy, *reinterpret_cast<va_list*>(a[5]));
        n = std::vsnprintf(buffer, sizeof buffer, format, copy);
        va_end(copy);
      } else {
        n = std::snprintf(buffer, sizeof buffer, "%s", format);
      }
      if (n < 0) return -1;
      const std::size_t len = std::min(static_cast<std::size_t>(n), sizeof buffer - 1);
      ConsoleWrite(buffer, len);
      return static_cast<Word>(len);
    }
    case 129:
      m_DebugSwitches = reinterpret_cast<std::uint32_t*>(a[0]);
      m_SecondSwitches = reinterpret_cast<std::uint32_t*>(a[1]);
      m_ConsoleCopySwitch = reinterpret_cast<std::uint32_t*>(a[2]);
      return 0;
    case 130: {
      const int value = static_cast<int>(a[1]);
      ConsolePrintf("host: start-up signal %d (%s)\n", value,
                    value == 0 ? "start-up server time-out" : value == 16 ? "FORCE_COM_FALLBACK" : "other");
      return 0;
    }
    case 131:
      if (a[0] == 0) return -1;
      *reinterpret_cast<std::uint32_t*>(a[0]) = m_FpgaVersion;
      return 0;
    case 132: {
      const auto* record = BoardRecord(static_cast<std::uint32_t>(a[0]));
      auto** outPtr = reinterpret_cast<const std::uint8_t**>(a[1]);
      auto* outLen = reinterpret_cast<std::uint32_t*>(a[2]);
      if (outPtr != nullptr) *outPtr = record != nullptr ? record->data() : nullptr;
      if (outLen != nullptr) *outLen = record != nullptr ? static_cast<std::uint32_t>(record->size()) : 0;
      return record != nullptr ? 0 : -1;
    }
    case 133:
      if (a[0] == 0) return -1;
      *reinterpret_cast<const std::uint8_t**>(a[0]) = m_StartupStates;
      return 0;
    case 137:
      ConsolePrintf("host: board service %ld\n", static_cast<long>(a[0]));
      return 0;
    case 140:  // a received raw Ethernet frame given back
      return GiveBackEthernetBuffer(reinterpret_cast<void*>(a[0]));
    case 143:
      return m_Settings.consoleCommandWord ? reinterpret_cast<Word>(&m_ConsoleCommandWord) : -1;
    default:
      SetErrno(ENOSYS);
      return -1;
  }
}

}  // namespace Host
