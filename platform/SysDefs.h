// Argument codes and structures that the platform layer and the host kernel
// share: the sub-commands of the multiplexed slots, the open modes, the error
// numbers of the kernel objects and the native structures passed by pointer.
// Names here are prefixed so that this header can be included next to the C
// library's own headers; the VxWorks-style names live in the family headers.
#pragma once

#include <cstdint>

#include "SlotTable.h"

namespace Platform::Abi {

using Platform::Word;

// ---- Time-outs, results ------------------------------------------------------
inline constexpr int kWaitForever = -1;
inline constexpr int kNoWait = 0;
inline constexpr int kTicksPerSecond = 60;

// ---- Object open modes (semaphores, queues, shared regions, tasks) ------------
inline constexpr int kOmCreate = 0x10000000;
inline constexpr int kOmExcl = 0x20000000;
inline constexpr int kOmDeleteOnLastClose = 0x40000000;

// objDeleteSc options: delete the object, or only close this opener's use.
inline constexpr int kObjDelete = 0;
inline constexpr int kObjClose = 1;

// objUnlinkSc / object classes.
inline constexpr int kClassAny = 0;
inline constexpr int kClassSem = 1;
inline constexpr int kClassMsgQ = 2;
inline constexpr int kClassTask = 3;
inline constexpr int kClassSd = 4;

// ---- Tasks -------------------------------------------------------------------
inline constexpr int kTaskArgCount = 10;
// _taskOpenSc mode bits beyond the open modes.
inline constexpr int kTaskActivate = 0x01;  // start at once (taskSpawn)
inline constexpr int kTaskEntryOneArg = 0x02;  // entry is void (*)(void*) given the first word
// taskCtlSc commands: (task id, command, a0, a1)
enum ETaskCtl : int {
  kTaskCtlActivate = 1,
  kTaskCtlSuspend = 2,
  kTaskCtlResume = 3,
  kTaskCtlPriorityGet = 4,  // a0: int* priority
  kTaskCtlPrioritySet = 5,  // a0: priority
  kTaskCtlIdSelf = 6,
  kTaskCtlNameToId = 7,  // a0: const char* name
  kTaskCtlNameGet = 8,   // a0: char* buffer, a1: size; result length or -1
  kTaskCtlLock = 9,
  kTaskCtlUnlock = 10,
  kTaskCtlVerify = 11,
  kTaskCtlVarAdd = 12,     // a0: int* variable
  kTaskCtlVarDelete = 13,  // a0: int* variable
  kTaskCtlVarGet = 14,     // a0: int* variable, result value (errno on failure)
  kTaskCtlVarSet = 15,     // a0: int* variable, a1: value
  kTaskCtlOptionsGet = 16, // a0: int* options
  kTaskCtlIsSuspended = 17,
  kTaskCtlIsReady = 18,
};

// ---- Semaphores --------------------------------------------------------------
enum ESemType : int { kSemBinary = 0, kSemMutex = 1, kSemCounting = 2 };
inline constexpr int kSemQFifo = 0x00;
inline constexpr int kSemQPriority = 0x01;
inline constexpr int kSemDeleteSafe = 0x04;
inline constexpr int kSemInversionSafe = 0x08;
inline constexpr int kSemEventSendOnce = 0x10;
inline constexpr int kSemEventReturnErrors = 0x20;
inline constexpr int kSemInterruptible = 0x40;
inline constexpr int kSemEmpty = 0;
inline constexpr int kSemFull = 1;
// semCtlSc commands: (sem id, command, a0, a1)
enum ESemCtl : int {
  kSemCtlFlush = 1,
  kSemCtlDelete = 2,
  kSemCtlEvStart = 3,  // a0: events, a1: options
  kSemCtlEvStop = 4,
  kSemCtlClose = 5,
  kSemCtlCountGet = 6,  // count of a binary/counting semaphore, 1/0 for a mutex (free/taken)
};

// ---- Events ------------------------------------------------------------------
inline constexpr int kEventsWaitAll = 0x0;
inline constexpr int kEventsWaitAny = 0x1;
inline constexpr int kEventsReturnAll = 0x2;
inline constexpr int kEventsKeepUnwanted = 0x4;
inline constexpr int kEventsFetch = 0x80;
inline constexpr int kEventsSendOnce = 0x1;
// eventCtlSc commands: (command, argument)
enum EEventCtl : int { kEventCtlClear = 1, kEventCtlPendingGet = 2 /* a: unsigned* */ };

// ---- Message queues ----------------------------------------------------------
inline constexpr int kMsgQFifo = 0x00;
inline constexpr int kMsgQPriority = 0x01;
inline constexpr int kMsgPriNormal = 0;
inline constexpr int kMsgPriUrgent = 1;

// objInfoGetSc kinds: (object id, kind, out pointer, out size)
enum EInfo : int {
  kInfoMsgQNumMsgs = 1,   // result: number of queued messages
  kInfoTask = 2,          // out: STaskInfo
  kInfoTaskIdList = 3,    // id 0; out: Word array; result: number of tasks (may exceed size)
  kInfoMsgQ = 4,          // out: SMsgQInfo
};

struct STaskInfo {
  Word id;
  char name[32];
  int priority;
  int options;
  int stackSize;
  int suspended;  // 1 when suspended or not yet activated
  int delayed;
  int pended;
};

struct SMsgQInfo {
  int numMsgs;
  int maxMsgs;
  int maxMsgLength;
  int options;
};

// ---- Shared data regions -----------------------------------------------------
inline constexpr int kSdAttrRw = 0x85B;  // attribute word the runtime passes; any value is accepted
struct SSdInfo {
  Word id;
  void* address;
  std::uint64_t size;
  int options;
  char name[64];
};

// ---- Files and devices ------------------------------------------------------
// Open flags: the C library's values of this host, so that its own constants work.
inline constexpr int kORdOnly = 0;
inline constexpr int kOWrOnly = 1;
inline constexpr int kORdWr = 2;
inline constexpr int kOAccMode = 3;
inline constexpr int kOCreat = 0100;
inline constexpr int kOExcl = 0200;
inline constexpr int kOTrunc = 01000;
inline constexpr int kOAppend = 02000;
inline constexpr int kONonBlock = 04000;

// ioctl requests (VxWorks numbering). The host also accepts its C library's
// FIONREAD and FIONBIO values.
inline constexpr int kFioNRead = 1;
inline constexpr int kFioFlush = 2;
inline constexpr int kFioSeek = 7;
inline constexpr int kFioWhere = 8;
inline constexpr int kFioNMsgs = 10;
inline constexpr int kFioNBio = 16;
inline constexpr int kFioSync = 21;
inline constexpr int kFioMkDir = 31;
inline constexpr int kFioRmDir = 32;
inline constexpr int kFioReadDir = 37;
inline constexpr int kFioFStatGet = 38;
inline constexpr int kFioTrunc = 42;
// Device requests of "/timer/0" and "/SystemTime".
inline constexpr int kTimerSetPeriodMs = 274;
inline constexpr int kTimerPrepare = 258;
inline constexpr int kSystemTimeRegion = 260;
// "/usdelay": ioctl(fd, kUsDelay, microseconds) waits that long. A write of a
// 4-byte count of microseconds arms a one-shot delay that sends
// kUsDelayExpiredEvent to the writing task when it ends (a new write re-arms
// it); a write of length 0 disarms it.
inline constexpr int kUsDelay = 1;
inline constexpr std::uint32_t kUsDelayExpiredEvent = 0x200;

// I2C buses "/I2C_0" and "/I2C_1": ioctls select the slave (argument: the
// value), then read or write transfers bytes of its memory from the selected
// register on; a slave that does not answer fails the transfer (ENXIO).
inline constexpr int kI2cSetRegister = 1;
inline constexpr int kI2cSetAddress = 2;  // 7-bit address
inline constexpr int kI2cSetMode = 3;
inline constexpr int kI2cSetChannel = 4;  // channel of the bus switch
inline constexpr int kI2cReset = 5;
inline constexpr std::uint32_t kI2cSlaveMemory = 4096;

// Raw Ethernet devices "/eth<port>/<EtherType>/<name>" ("/eth0/0x88b8/Goose"):
// a write sends one whole frame, destination MAC first (a frame shorter than
// kEthMinFrameSize bytes goes out padded to it); frames of the device's
// EtherType that arrive on the interface are put, as one pointer to an
// SEthRxBuffer per message, on the device's receive queue ("/gooseRxMsgQ"),
// which the host creates; every buffer taken from the queue is given back
// with host service 140 (kHostFrameGiveBack).
inline constexpr int kEthMacAddrGet = 0x4010E507;                      // argument: std::uint8_t[6], filled
inline constexpr int kEthMulticastAdd = static_cast<int>(0x8010650Au);  // argument: const std::uint8_t[6]
inline constexpr int kEthMulticastDelete = static_cast<int>(0x8010650Bu);  // argument: const std::uint8_t[6]
inline constexpr int kEthAllMulticast = static_cast<int>(0x8010650Cu);  // argument: 1 receive every multicast, 0 not
// Link-state devices "/eth0/81" and "/eth1/81" of the two Ethernet ports:
// kEthLinkStatusGet fills two 32-bit words, bit 1 (kEthLinkUp) of the second
// set while the port has link. The device is in select's exception set when
// the link of some interface changed since the last kEthLinkStatusGet.
inline constexpr int kEthLinkStatusGet = 0x40086522;  // argument: std::uint32_t[2], filled
inline constexpr std::uint32_t kEthLinkUp = 0x2;
inline constexpr std::uint32_t kEthMinFrameSize = 60;
inline constexpr std::uint32_t kEthMaxFrameSize = 1540;
inline constexpr int kEthRxQueueDepth = 64;   // messages of the receive queue
inline constexpr int kEthRxBuffers = 128;     // buffers the module may hold at once
struct SEthRxBuffer {
  std::uint32_t recordSize;  // sizeof(SEthRxBuffer)
  std::uint16_t etherType;   // of the device that received the frame
  std::uint16_t port;        // 0 for "/eth0/..."
  std::uint8_t* frame;       // the frame, destination MAC first
  std::uint32_t length;      // bytes of the frame
  std::uint32_t reserved;
  std::int64_t receivedNs;   // CLOCK_REALTIME of the reception
  std::uint8_t data[kEthMaxFrameSize];
};

struct SStat {
  std::uint64_t size;
  std::int64_t mtime;  // seconds since 1970
  int isDirectory;
  int mode;
};

struct SDirEntry {
  char name[256];
};

// ---- Select -----------------------------------------------------------------
inline constexpr int kFdSetSize = 2048;
struct STimeVal {
  long sec;
  long usec;
};

// ---- Sockets ----------------------------------------------------------------
// Socket address as the module lays it out: 16 bytes, BSD form.
struct SSockAddrIn {
  std::uint8_t len;     // 16
  std::uint8_t family;  // 2
  std::uint16_t port;   // network byte order
  std::uint32_t addr;   // network byte order
  char zero[8];
};
static_assert(sizeof(SSockAddrIn) == 16);
inline constexpr int kAfInet = 2;
inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;
inline constexpr int kSockRaw = 3;
// setsockopt/getsockopt levels and names (this host's C library values).
inline constexpr int kSolSocket = 1;
inline constexpr int kSoReuseAddr = 2;
inline constexpr int kSoError = 4;
inline constexpr int kSoBroadcast = 6;
inline constexpr int kSoSndBuf = 7;
inline constexpr int kSoRcvBuf = 8;
inline constexpr int kSoKeepAlive = 9;
inline constexpr int kSoLinger = 13;
inline constexpr int kSoReusePort = 15;
inline constexpr int kSoRcvTimeo = 20;  // STimeVal
inline constexpr int kSoSndTimeo = 21;  // STimeVal
inline constexpr int kIpProtoIp = 0;
inline constexpr int kIpProtoTcp = 6;
inline constexpr int kIpProtoUdp = 17;
inline constexpr int kTcpNoDelay = 1;
inline constexpr int kTcpKeepIdle = 4;   // int, seconds
inline constexpr int kTcpKeepIntvl = 5;  // int, seconds
inline constexpr int kTcpKeepCnt = 6;    // int, probes
inline constexpr int kMsgOob = 0x1;
inline constexpr int kMsgPeek = 0x2;
inline constexpr int kMsgDontWait = 0x40;
inline constexpr int kMsgWaitAll = 0x100;
inline constexpr int kMsgNoSignal = 0x4000;

// ---- Signals -----------------------------------------------------------------
// Signal numbers are the C library's (<csignal>). A handler receives the number.
using SignalHandler = void (*)(int signo);
struct SSigAction {
  SignalHandler handler;  // null: default (ignore); kSigIgnore to ignore
  std::uint64_t mask;
  int flags;
};
inline constexpr std::uint64_t kSigBit(int signo) { return std::uint64_t{1} << (signo - 1); }
inline constexpr int kSigBlock = 0;
inline constexpr int kSigUnblock = 1;
inline constexpr int kSigSetMask = 2;

// ---- Clocks ------------------------------------------------------------------
// clockCtlSc commands: (command, clock id, out pointer)
enum EClockCtl : int {
  kClockGetTime = 1,      // out: STimeSpec
  kClockGetRes = 2,       // out: STimeSpec
  kClockPerfCounter = 3,  // out: uint64 counter
  kClockPerfFrequency = 4 // out: uint64 counts per second
};
inline constexpr int kClockRealtime = 0;
inline constexpr int kClockMonotonic = 1;
struct STimeSpec {
  std::int64_t sec;
  long nsec;
};

// ---- Host settings (sysctlSc: key, out buffer, size; result length or -1) ----
// Keys: "host.moduleAddress", "host.mainboardAddress", "host.runDirectory".

// ---- Error numbers -----------------------------------------------------------
// C library numbers (EINVAL ...) for files and sockets; these for kernel objects.
inline constexpr int kErrObjIdError = 0x3d0001;
inline constexpr int kErrObjUnavailable = 0x3d0002;
inline constexpr int kErrObjDeleted = 0x3d0003;
inline constexpr int kErrObjTimeout = 0x3d0004;
inline constexpr int kErrObjNotFound = 0x3d0005;
inline constexpr int kErrObjNameClash = 0x3d0006;
inline constexpr int kErrSemInvalidOperation = 0x160068;
inline constexpr int kErrMsgQInvalidMsgLength = 0x410001;
inline constexpr int kErrMsgQNonZeroTimeout = 0x410002;
inline constexpr int kErrEventTimeout = 0x550001;
inline constexpr int kErrEventNotAllEvents = 0x550002;
inline constexpr int kErrEventAlreadyRegistered = 0x550003;
inline constexpr int kErrEventSendFailed = 0x550004;
inline constexpr int kErrEventZeroEvents = 0x550005;
inline constexpr int kErrTaskIllegalPriority = 0x30065;
inline constexpr int kErrTaskNameNotFound = 0x30067;
inline constexpr int kErrIosDeviceNotFound = 0x70001;
inline constexpr int kErrPipeNameClash = 0x70002;

}  // namespace Platform::Abi
