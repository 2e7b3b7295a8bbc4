#include "CIpcEndpoint.h"

#include <cstdio>

#include "CLogOs.h"

namespace FirmwareBase::FileSystem {

namespace Os = ApplicationFramework::Log::Os;

namespace {
bool MakeName(char (&out)[Os::kNamedObjectNameSize], const char* prefix, const char* id) {
  int n = snprintf(out, sizeof out, "%s%s", prefix, id);
  return n > 0 && static_cast<size_t>(n) <= CIpcEndpoint::kMaxNameLength;
}

#define STATS_ARGS(s)                                                                      \
  static_cast<unsigned long long>((s).errCnt), static_cast<unsigned long long>((s).cnt),   \
      static_cast<unsigned long long>((s).sysErrCnt), static_cast<unsigned long long>((s).dataErrCnt), \
      static_cast<unsigned long long>((s).timeoutCnt)
}  // namespace

int CIpcEndpoint::Open(const char* idString, size_t bufferSize, int timeoutTicks, bool create) {
  if (idString == nullptr) return -1;
  char shm[Os::kNamedObjectNameSize], work[Os::kNamedObjectNameSize], reply[Os::kNamedObjectNameSize],
      mutex[Os::kNamedObjectNameSize];
  if (!MakeName(shm, "/dynfsIpcSharedMem", idString) || !MakeName(work, "/dynfsIpcWorkSem", idString) ||
      !MakeName(reply, "/dynfsIpcReplySem", idString) || !MakeName(mutex, "/dynfsIpcMutex", idString)) {
    Os::ReportError(639, 0, 100,
                    "pIdString %s sharedMemNameBuffer %s workSemNameBuffer %s replySemNameBuffer %s "
                    "mutexNameBuffer %s",
                    idString, shm, work, reply, mutex);
    return -1;
  }
  m_Id = idString;
  m_TimeoutDefault = timeoutTicks;
  m_Shared = static_cast<uint8_t*>(Os::SharedRegionOpen(shm, bufferSize, create, &m_SharedId));
  m_SharedSize = m_Shared != nullptr ? bufferSize : 0;
  m_WorkSem = Os::SemOpenNamed(work, Os::ESemKind::kBinary, create, create);
  m_ReplySem = Os::SemOpenNamed(reply, Os::ESemKind::kBinary, create, create);
  m_Mutex = Os::SemOpenNamed(mutex, Os::ESemKind::kMutex, create, create);
  if (m_Shared == nullptr || m_WorkSem == 0 || m_ReplySem == 0 || m_Mutex == 0) {
    Os::ReportError(638, 0, 100,
                    "Resource IDs: m_SharedMemId %#lx m_SharedMemSize %d m_WorkSem %#lx m_ReplySem %#lx "
                    "m_TransactionMutex %#lx",
                    static_cast<unsigned long>(m_SharedId), static_cast<int>(m_SharedSize),
                    static_cast<unsigned long>(m_WorkSem), static_cast<unsigned long>(m_ReplySem),
                    static_cast<unsigned long>(m_Mutex));
    return -1;
  }
  m_Initialised = true;
  return 0;
}

int CIpcEndpoint::Init(const char* idString, size_t bufferSize, int timeoutTicks) {
  if (Open(idString, bufferSize, timeoutTicks, true) == 0) return 0;
  Os::ReportError(636, 0, 100, "IPC Endpoint Init: pIdString %s MaxBufferSize %d TimeoutDefault %d",
                  idString != nullptr ? idString : "NULL", static_cast<int>(bufferSize), timeoutTicks);
  return -1;
}

int CIpcEndpoint::Attach(const char* idString, size_t bufferSize, int timeoutTicks) {
  if (Open(idString, bufferSize, timeoutTicks, false) == 0) return 0;
  Os::ReportError(637, 0, 100, "IPC Endpoint Attach: pIdString %s MaxBufferSize %d TimeoutDefault %d",
                  idString != nullptr ? idString : "NULL", static_cast<int>(bufferSize), timeoutTicks);
  return -1;
}

int CIpcEndpoint::Transact(IIpcMessage& message) {
  if (!m_Initialised) {
    Os::ReportError(635, 0, 100, nullptr);
    return -1;
  }
  if (Os::SemTake(m_Mutex, m_TimeoutDefault) != 0) {
    if (Os::LastTakeTimedOut()) {
      ++m_Tx.mutexTimeoutCnt;
      Os::ReportError(634, 0, 100,
                      "Timeout on IPC request. m_TransactionMutex %#lx m_TimeoutDefault %d Tx MutexTimeoutCnt %llu",
                      static_cast<unsigned long>(m_Mutex), m_TimeoutDefault,
                      static_cast<unsigned long long>(m_Tx.mutexTimeoutCnt));
    } else {
      ++m_Tx.mutexErrCnt;
      Os::ReportError(633, 0, 100, "m_TransactionMutex %#lx m_TimeoutDefault %d errno %#x Tx MutexErrCnt %llu",
                      static_cast<unsigned long>(m_Mutex), m_TimeoutDefault, Os::Errno(),
                      static_cast<unsigned long long>(m_Tx.mutexErrCnt));
    }
    return -1;
  }

  int result = 0;
  if (m_TimedOut) {
    // The previous request went unanswered: its reply may still come and
    // must not be taken for this request's. Consume it when it is there.
    if (Os::SemTake(m_ReplySem, 0) == 0) {
      m_TimedOut = false;
    } else {
      ++m_Tx.timeoutCnt;
      Os::ReportError(632, 0, 100,
                      "Timeout on IPC request. m_ReplySem=%#lx timeout NO_WAIT errno %#x Tx TimeoutCnt %llu",
                      static_cast<unsigned long>(m_ReplySem), Os::Errno(),
                      static_cast<unsigned long long>(m_Tx.timeoutCnt));
      // While the reply is plausibly on its way the request waits. Once
      // twice the time-out has passed it counts as lost, so that one lost
      // reply does not fail every later transaction.
      if (Os::NowMs() - m_TimedOutAtMs < 2 * TimeoutMs()) {
        Os::SemGive(m_Mutex);
        return -1;
      }
      m_TimedOut = false;
    }
  }

  bool sent = true;
  if (message.WriteRequest(m_Shared, m_SharedSize) != 0) {
    ++m_Tx.dataErrCnt;
    sent = false;
  } else if (Os::SemGive(m_WorkSem) != 0) {
    ++m_Tx.sysErrCnt;
    sent = false;
  }
  if (!sent) {
    ++m_Tx.errCnt;
    Os::ReportError(643, 0, 100,
                    "IPC Send error. m_TxStats: ErrCnt %llu Cnt %llu SysErrCnt %llu DataErrCnt %llu TimeoutCnt %llu",
                    STATS_ARGS(m_Tx));
    result = -1;
  } else {
    ++m_Tx.cnt;
    bool received = true;
    bool timedOut = false;
    if (Os::SemTake(m_ReplySem, m_TimeoutDefault) != 0) {
      received = false;
      if (Os::LastTakeTimedOut()) {
        timedOut = true;
        m_TimedOut = true;
        m_TimedOutAtMs = Os::NowMs();
        ++m_Rx.timeoutCnt;
      } else {
        ++m_Rx.sysErrCnt;
      }
    } else if (message.ReadReply(m_Shared, m_SharedSize) != 0) {
      received = false;
      ++m_Rx.dataErrCnt;
    }
    if (!received) {
      ++m_Rx.errCnt;
      if (timedOut) {
        Os::ReportError(644, 0, 100,
                        "IPC Recv TIMEOUT. m_RxStats: ErrCnt %llu Cnt %llu SysErrCnt %llu DataErrCnt %llu TimeoutCnt %llu",
                        STATS_ARGS(m_Rx));
      } else {
        Os::ReportError(642, 0, 100,
                        "IPC Recv error. m_RxStats: ErrCnt %llu Cnt %llu SysErrCnt %llu DataErrCnt %llu TimeoutCnt %llu",
                        STATS_ARGS(m_Rx));
      }
      result = -1;
    } else {
      ++m_Rx.cnt;
    }
  }

  if (Os::SemGive(m_Mutex) != 0) {
    ++m_Tx.mutexErrCnt;
    Os::ReportError(707, 0, 100, "m_TransactionMutex %#lx m_TimeoutDefault %d errno %#x Tx MutexErrCnt %llu",
                    static_cast<unsigned long>(m_Mutex), m_TimeoutDefault, Os::Errno(),
                    static_cast<unsigned long long>(m_Tx.mutexErrCnt));
    return -1;
  }
  return result;
}

int64_t CIpcEndpoint::TimeoutMs() const {
  return m_TimeoutDefault < 0 ? 0 : static_cast<int64_t>(m_TimeoutDefault) * 1000 / Os::ClockRate();
}

bool CIpcEndpoint::ServeOnce(IIpcMessage& message, const std::function<void(IIpcMessage&)>& handle) {
  bool ok = true;
  if (Os::SemTake(m_WorkSem, -1) != 0) {
    ++m_Rx.sysErrCnt;
    ok = false;
  } else if (message.ReadRequest(m_Shared, m_SharedSize) != 0) {
    ++m_Rx.dataErrCnt;
    ok = false;
  }
  if (!ok) {
    ++m_Rx.errCnt;
    Os::ReportError(641, 0, 100,
                    "IPC Srv-Recv error. m_RxStats: ErrCnt %llu Cnt %llu SysErrCnt %llu DataErrCnt %llu TimeoutCnt %llu",
                    STATS_ARGS(m_Rx));
  } else {
    ++m_Rx.cnt;
    handle(message);
  }
  // A request that could not be read is still answered, so that its client
  // does not wait for its time-out.
  bool replied = true;
  if (message.WriteReply(m_Shared, m_SharedSize) != 0) {
    ++m_Tx.dataErrCnt;
    replied = false;
  } else if (Os::SemGive(m_ReplySem) != 0) {
    ++m_Tx.sysErrCnt;
    replied = false;
  }
  if (!replied) {
    ++m_Tx.errCnt;
    Os::ReportError(640, 0, 100,
                    "IPC SrvReply error. m_TxStats: ErrCnt %llu Cnt %llu SysErrCnt %llu DataErrCnt %llu TimeoutCnt %llu",
                    STATS_ARGS(m_Tx));
  } else {
    ++m_Tx.cnt;
  }
  return ok && replied;
}

void CIpcEndpoint::PrintStats() const {
  auto print = [](const char* title, const SIpcStats& s) {
    Os::ConsolePrintf("%s", title);
    Os::ConsolePrintf("MutexTimeoutCnt %lld\n", static_cast<long long>(s.mutexTimeoutCnt));
    Os::ConsolePrintf("MutexErrCnt     %lld\n", static_cast<long long>(s.mutexErrCnt));
    Os::ConsolePrintf("TimeoutCnt      %lld\n", static_cast<long long>(s.timeoutCnt));
    Os::ConsolePrintf("DataErrCnt      %lld\n", static_cast<long long>(s.dataErrCnt));
    Os::ConsolePrintf("SysErrCnt       %lld\n", static_cast<long long>(s.sysErrCnt));
    Os::ConsolePrintf("ErrCnt          %lld\n", static_cast<long long>(s.errCnt));
    Os::ConsolePrintf("Cnt             %lld\n", static_cast<long long>(s.cnt));
  };
  print("m_RxStats:\n", m_Rx);
  print("m_TxStats:\n", m_Tx);
}

}  // namespace FirmwareBase::FileSystem
