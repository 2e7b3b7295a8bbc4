// The kernel's side of the dynamic file system, played by daru-host: it
// creates the "Kernel" endpoint before the module starts, answers the
// module's registrations (its user task with the context it serves, and
// each proxied file), creates the endpoint of that context, and reads a
// proxied file through it as the kernel's file system would: open, read
// until the end, close.
//
// Endpoints: a named shared region "/dynfsIpcSharedMem" + id, two named
// binary semaphores "/dynfsIpcWorkSem" + id and "/dynfsIpcReplySem" + id
// (created empty) and a named mutex "/dynfsIpcMutex" + id. Records, copied
// field by field in the host byte order: the kernel message of 276 bytes
// {type, user task id, status, -, word, text (8 or 256 bytes), buffer size,
// time-out}, and the file operation of 52 bytes {row, operation, handle,
// result, error number, word 20, word 24, -, five ioctl words} with the data
// area at offset 52.
//
// The host's own platform slots must be bound (Host::BindSlotsFrom) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Types.h"

namespace Host {

class CKernel;

class CDynFsKernel {
 public:
  static constexpr std::size_t kKernelRecordSize = 276;
  static constexpr std::size_t kFileOpSize = 52;
  // The largest context buffer the kernel accepts from a registration.
  static constexpr std::uint32_t kMaxBufferSize = 1u << 20;

  struct SFile {
    std::uint32_t row;
    std::string name;
  };
  // The outcome of one file operation.
  struct SResult {
    bool answered = false;  // false: no reply within the time-out
    std::int32_t result = -1;
    std::int32_t errorNumber = 0;
    std::int32_t handle = -1;
  };

  // Creates the "Kernel" endpoint and starts its server task; false when a
  // resource cannot be made.
  bool Start(CKernel& kernel);

  std::vector<SFile> Files();
  // Reads the whole proxied file of that name; false (with the reason in
  // `why`) when it is not registered or an operation failed.
  bool ReadFile(const std::string& name, std::string& content, std::string& why);
  // One open of a proxy table row, closed again when it succeeded.
  SResult OpenRow(std::uint32_t row);

  // The console command "dynfs [PATH | row N]": lists the proxied files,
  // prints the content of one, or shows the answer to an open of a row.
  void Command(CKernel& kernel, const std::string& arguments);

 private:
  struct SEndpoint {
    std::uint8_t* shared = nullptr;
    std::size_t size = 0;
    Platform::SEM_ID work = 0;
    Platform::SEM_ID reply = 0;
    Platform::SEM_ID mutex = 0;
    bool timedOut = false;
    bool Create(const std::string& id, std::size_t size);
  };

  void Serve();
  void HandleKernelRequest(std::uint8_t* record);
  SResult Transact(std::uint32_t row, std::uint32_t operation, std::int32_t handle, std::uint32_t word20,
                   std::uint32_t word24, std::string* data);

  SEndpoint m_Kernel;
  SEndpoint m_Context;
  std::mutex m_Lock;        // files and context
  std::mutex m_ClientLock;  // one client transaction at a time
  std::vector<SFile> m_Files;
  std::string m_ContextId;
  std::uint32_t m_BufferSize = 0;
  std::int32_t m_NextUserTaskId = 1;
};

}  // namespace Host
