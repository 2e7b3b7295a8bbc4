#include "CDynFsUserComponent.h"

#include <cerrno>
#include <cstring>

#include "CEntryTask.h"
#include "CIoProxySample.h"

namespace FirmwareBase::FileSystem {

namespace {
struct SContextConfig {
  const char* id;
  uint32_t bufferSize;
  uint32_t timeoutSeconds;
};
constexpr SContextConfig kContexts[] = {{"Log", 8192, 60}};
constexpr int kMinContextId = 0;
constexpr int kMaxContextId = 0;

int SecondsToTicks(uint32_t seconds) { return static_cast<int>(seconds) * Os::ClockRate(); }
}  // namespace

// ---------------------------------------------------------------------------

int CProxyContext::Init(int index, const char* idString, uint32_t bufferSize, uint32_t timeoutSeconds) {
  if (index < kMinContextId || index > kMaxContextId) {
    Os::ReportError(630, 0, 100, "proxyContextId %d", index);
    return -1;
  }
  if (m_Initialised) {
    Os::ReportError(631, 0, 100, "proxyContextId %d", index);
    return -1;
  }
  if (idString == nullptr) {
    Os::ReportError(629, 0, 100, "proxyContextId %d", index);
    return -1;
  }
  if (std::strlen(idString) > 7) {
    Os::ReportError(628, 0, 100, "proxyContextId %d pIdString %s maxlength (incl EOS) %d", index, idString, 8);
    return -1;
  }
  m_Id = idString;
  m_BufferSize = bufferSize;
  m_TimeoutTicks = SecondsToTicks(timeoutSeconds);

  CKernelMessage reg;
  reg.type = CKernelMessage::kRegisterUserTask;
  reg.userTaskId = -1;
  reg.text = m_Id;
  reg.bufferSize = m_BufferSize;
  reg.timeoutTicks = m_TimeoutTicks;
  if (CDynFsUserComponent::GetInstance().KernelRequest(reg) != 0) {
    Os::ReportError(626, 0, 100, "m_UserTaskIdStr %s", m_Id.c_str());
    Os::ReportError(627, 0, 100, "proxyContextId %d pIdString %s", index, idString);
    return -1;
  }
  m_UserTaskId = static_cast<int32_t>(reg.word16);

  if (m_Endpoint.Attach(m_Id.c_str(), m_BufferSize + CFileOpMessage::kSize, m_TimeoutTicks) != 0) {
    Os::ReportError(627, 0, 100, "proxyContextId %d pIdString %s", index, idString);
    return -1;
  }
  std::string taskName = "tDynFs" + m_Id;
  // A task object of the task table's row; a process without that row
  // (tests, tools) spawns the task with the row's values of the module.
  int started = General::StartEntryTask(taskName.c_str(), &CProxyContext::ServerTask, this);
  if (started < 0)
    started = Os::TaskSpawn(taskName.c_str(), 66, 0x1000000, 8192, &CProxyContext::ServerTask, this) == -1 ? 1 : 0;
  if (started != 0) {
    Os::ReportError(625, 0, 100, "taskName %s 1)taskInitResult %d 2)taskStartResult %d 3)taskErrorCheck %d",
                    taskName.c_str(), started == 1 ? -1 : 0, -1, Os::Errno());
    Os::ReportError(627, 0, 100, "proxyContextId %d pIdString %s", index, idString);
    return -1;
  }
  m_Initialised = true;
  return 0;
}

int CProxyContext::RegisterFile(int row, const char* fileName) {
  if (!m_Initialised) return -1;
  CKernelMessage m;
  m.type = CKernelMessage::kRegisterFile;
  m.userTaskId = m_UserTaskId;
  m.word16 = static_cast<uint32_t>(row);
  m.text = fileName != nullptr ? fileName : "";
  return CDynFsUserComponent::GetInstance().KernelRequest(m);
}

void CProxyContext::ServerTask(void* argument) {
  auto* self = static_cast<CProxyContext*>(argument);
  while (!self->m_Stop.load()) {
    if (!self->ServeOnce()) {
      std::string name = "tDynFs" + self->m_Id;
      Os::ReportError(622, 0, 100, "IPC server endpoint task %s. Delaying %d ticks", name.c_str(),
                      10 * Os::ClockRate());
      for (int i = 0; i < 100 && !self->m_Stop.load(); ++i) Os::SleepMs(100);
    }
  }
}

bool CProxyContext::ServeOnce() {
  CFileOpMessage m;
  return m_Endpoint.ServeOnce(m, [this](IIpcMessage& message) { Dispatch(static_cast<CFileOpMessage&>(message)); });
}

void CProxyContext::Dispatch(CFileOpMessage& m) {
  CIoProxyBase* proxy = nullptr;
  m.result = 0;
  m.errorNumber = 0;
  // A row outside the table has no proxy entry (EINVAL); a row whose file
  // no proxy serves has a null proxy (EFAULT).
  if (CProxyTable::GetInstance().GetProxy(static_cast<int>(m.row), proxy) != 0) {
    m.result = -1;
    m.errorNumber = EINVAL;
    return;
  }
  if (proxy == nullptr) {
    m.result = -1;
    m.errorNumber = EFAULT;
    return;
  }
  // The data of a read or write lies in this process's own mapping of the
  // shared memory, right behind the record; the peer's data address is never
  // used, and the length must fit the region.
  uint8_t* data = m_Endpoint.SharedMemory() + CFileOpMessage::kSize;
  size_t room = m_Endpoint.SharedMemorySize() - CFileOpMessage::kSize;
  switch (m.operation) {
    case CFileOpMessage::kOpen: {
      int handle = -1;
      m.result = proxy->Open(handle, m.word20, m.word24);
      m.handle = handle;
      break;
    }
    case CFileOpMessage::kRead:
    case CFileOpMessage::kWrite:
      if (m.word24 > room) {
        m.result = -1;
        m.errorNumber = EINVAL;
        return;
      }
      m.result = m.operation == CFileOpMessage::kRead ? proxy->Read(m.handle, data, m.word24)
                                                      : proxy->Write(m.handle, data, m.word24);
      break;
    case CFileOpMessage::kIoctl:
      if (m.word20 == 1) {
        uint32_t count = 0;
        m.result = proxy->Ioctl(m.handle, 1, reinterpret_cast<uintptr_t>(&count));
        m.ioctlResults[0] = count;
      } else if (m.word20 == 8) {
        m.result = proxy->Ioctl(m.handle, 8, 0);
      } else if (m.word20 == 64) {
        m.result = proxy->Ioctl(m.handle, 64, reinterpret_cast<uintptr_t>(m.ioctlResults));
      } else {
        m.result = proxy->Ioctl(m.handle, m.word20, m.word24);
      }
      break;
    case CFileOpMessage::kClose:
      m.result = proxy->Close(m.handle);
      break;
    default:
      m.result = -1;
      m.errorNumber = EINVAL;
      return;
  }
  if (m.result == -1 && m.errorNumber == 0) m.errorNumber = Os::Errno() != 0 ? Os::Errno() : EIO;
}

// ---------------------------------------------------------------------------

CDynFsUserComponent& CDynFsUserComponent::GetInstance() {
  static CDynFsUserComponent* s_instance = new CDynFsUserComponent;
  return *s_instance;
}

int CDynFsUserComponent::FindContext(const char* idString) {
  if (idString == nullptr) return -1;
  for (int i = kMinContextId; i <= kMaxContextId; ++i) {
    if (std::strcmp(kContexts[i].id, idString) == 0) return i;
  }
  return -1;
}

CProxyContext* CDynFsUserComponent::Context(int index) {
  if (index < kMinContextId || index > kMaxContextId) return nullptr;
  return m_Contexts[index].get();
}

int CDynFsUserComponent::KernelRequest(CKernelMessage& message) {
  Os::CScopedLock guard(m_KernelLock);
  int result = m_Kernel.Transact(message);
  return result != 0 || message.status != 0 ? -1 : 0;
}

int CDynFsUserComponent::RegisterFile(int contextIndex, int row, const char* fileName) {
  CProxyContext* context = Context(contextIndex);
  if (context == nullptr || !context->IsInitialised()) return -1;
  return context->RegisterFile(row, fileName);
}

int CDynFsUserComponent::Init() {
  if (m_Started) return -1;
  m_Started = true;
  int savedError = Os::Errno();
  int result = 0;

  if (Os::IoTableSizeGet() < kMinIoTableSize && Os::IoTableSizeSet(kMinIoTableSize) != 0) {
    Os::ReportError(722, 0, 100, "Failed CDynFsUserComponent rtpIoTableSizeSet(%d)", kMinIoTableSize);
    result = -1;
  }
  if (result == 0 &&
      m_Kernel.Attach("Kernel", CKernelMessage::kSize, SecondsToTicks(kKernelTimeoutSeconds)) != 0) {
    result = -1;
  }
  if (result == 0 && !CProxyTable::GetInstance().Init()) result = -1;
  if (result == 0) {
    m_Sample = new CIoProxySample("hello D world!");
    for (int i = kMinContextId; i <= kMaxContextId && result == 0; ++i) {
      m_Contexts[i] = std::make_unique<CProxyContext>();
      if (m_Contexts[i]->Init(i, kContexts[i].id, kContexts[i].bufferSize, kContexts[i].timeoutSeconds) != 0) {
        result = -1;
      }
    }
  }
  if (result == 0 && m_Sample->Register("/dynfs/test/dynfile.LOG") != 0) result = -1;
  int errorCode = Os::Errno();
  Os::ErrnoSet(savedError);
  if (result != 0) {
    Os::ReportError(617, 0, 100, "Failed CDynFsUserComponent init. result %d PtdErrorCode %d", result, errorCode);
    return -1;
  }
  m_Initialised = true;
  return 0;
}

}  // namespace FirmwareBase::FileSystem

void StartFileIoProxy() { FirmwareBase::FileSystem::CDynFsUserComponent::GetInstance().Init(); }
