// One inter-process endpoint of the dynamic file system: a named shared
// memory block, a work and a reply semaphore and a transaction mutex, all
// named by a prefix followed by the peer's id ("/dynfsIpcSharedMem" + id ...).
//
// A client Transact()s: it writes its request into the shared memory, gives
// the work semaphore and takes the reply semaphore; the server task takes
// the work semaphore, answers through its handler and gives the reply
// semaphore. The transaction mutex serialises the clients of one endpoint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace FirmwareBase::FileSystem {

// A record copied through the shared memory; each copy answers 0 or -1.
class IIpcMessage {
 public:
  virtual ~IIpcMessage() = default;
  virtual int WriteRequest(uint8_t* shared, size_t size) = 0;
  virtual int ReadReply(const uint8_t* shared, size_t size) = 0;
  virtual int ReadRequest(const uint8_t* shared, size_t size) = 0;
  virtual int WriteReply(uint8_t* shared, size_t size) = 0;
};

struct SIpcStats {
  uint64_t mutexTimeoutCnt = 0;
  uint64_t mutexErrCnt = 0;
  uint64_t timeoutCnt = 0;
  uint64_t dataErrCnt = 0;
  uint64_t sysErrCnt = 0;
  uint64_t errCnt = 0;
  uint64_t cnt = 0;
};

class CIpcEndpoint {
 public:
  static constexpr size_t kMaxNameLength = 31;

  // Creates the four resources (exclusively): 0 or -1.
  int Init(const char* idString, size_t bufferSize, int timeoutTicks);
  // Opens the four resources that the peer created: 0 or -1.
  int Attach(const char* idString, size_t bufferSize, int timeoutTicks);
  bool IsInitialised() const { return m_Initialised; }

  // Client: one request and its reply; 0 or -1.
  int Transact(IIpcMessage& message);

  // Server: one turn (wait for a request without limit, answer it through
  // `handle`, reply); false when the turn failed.
  bool ServeOnce(IIpcMessage& message, const std::function<void(IIpcMessage&)>& handle);

  void PrintStats() const;
  const SIpcStats& RxStats() const { return m_Rx; }
  const SIpcStats& TxStats() const { return m_Tx; }
  uint8_t* SharedMemory() const { return m_Shared; }
  size_t SharedMemorySize() const { return m_SharedSize; }
  bool HasTimedOut() const { return m_TimedOut; }

 private:
  int Open(const char* idString, size_t bufferSize, int timeoutTicks, bool create);
  int64_t TimeoutMs() const;

  std::string m_Id;
  long m_Mutex = 0;
  bool m_TimedOut = false;
  int64_t m_TimedOutAtMs = 0;
  long m_SharedId = 0;
  size_t m_SharedSize = 0;
  uint8_t* m_Shared = nullptr;
  long m_WorkSem = 0;
  long m_ReplySem = 0;
  int m_TimeoutDefault = -1;
  bool m_Initialised = false;
  SIpcStats m_Rx;
  SIpcStats m_Tx;
};

}  // namespace FirmwareBase::FileSystem
