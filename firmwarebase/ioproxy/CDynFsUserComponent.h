// This process's side of the kernel's dynamic file system: it registers
// itself and its proxied files with the kernel over the "Kernel" endpoint
// and serves the kernel's file operations on the "Log" endpoint in its
// server task "tDynFsLog".
//
// Without a kernel every request ends by its time-out and the component
// stays uninitialised; nothing waits for ever.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "CDynFsMessages.h"
#include "CIoProxy.h"
#include "CIpcEndpoint.h"

namespace FirmwareBase::FileSystem {

class CIoProxySample;

// One context: an endpoint that the kernel opens as client and this process serves.
class CProxyContext {
 public:
  // 0 or -1 (errors 625 to 631).
  int Init(int index, const char* idString, uint32_t bufferSize, uint32_t timeoutSeconds);
  bool IsInitialised() const { return m_Initialised; }
  // Registers a proxied file with the kernel (0 or -1).
  int RegisterFile(int row, const char* fileName);
  CIpcEndpoint& Endpoint() { return m_Endpoint; }
  const std::string& GetId() const { return m_Id; }
  int32_t GetUserTaskId() const { return m_UserTaskId; }

  // One server turn: answers a file operation through the proxy of its row.
  bool ServeOnce();
  // Stops the server task after its current turn (tests only).
  void RequestStop() { m_Stop = true; }

 private:
  static void ServerTask(void* self);
  void Dispatch(CFileOpMessage& m);

  std::string m_Id;
  uint32_t m_BufferSize = 0;
  int m_TimeoutTicks = -1;
  int32_t m_UserTaskId = -1;
  CIpcEndpoint m_Endpoint;
  bool m_Initialised = false;
  std::atomic<bool> m_Stop{false};
};

class CDynFsUserComponent {
 public:
  static constexpr int kMinIoTableSize = 158;
  static constexpr uint32_t kKernelTimeoutSeconds = 15;

  static CDynFsUserComponent& GetInstance();
  // Index of a context id in the context table, -1 when unknown.
  static int FindContext(const char* idString);

  // Once: 0, or -1 (a second call, or a failed start, error 617).
  int Init();
  bool IsInitialised() const { return m_Initialised; }

  CIpcEndpoint& KernelEndpoint() { return m_Kernel; }
  // A kernel request over the Kernel endpoint: 0 only when the transaction
  // and the kernel's status both succeeded.
  int KernelRequest(CKernelMessage& message);
  int RegisterFile(int contextIndex, int row, const char* fileName);
  CProxyContext* Context(int index);

 private:
  CDynFsUserComponent() = default;
  CIpcEndpoint m_Kernel;
  Os::CLock m_KernelLock;
  std::unique_ptr<CProxyContext> m_Contexts[1];
  CIoProxySample* m_Sample = nullptr;
  bool m_Started = false;
  bool m_Initialised = false;
};

}  // namespace FirmwareBase::FileSystem

// Starts the file I/O proxy once the logs are up: the component's Init with
// its server task "tDynFsLog" and the sample proxy. Called once by main.
void StartFileIoProxy();
