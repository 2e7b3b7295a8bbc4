// General::CSocket: IPv4 TCP socket (listen, accept, connect, receive, send)
// with an asynchronous send that queues what the peer cannot take at once
// and finishes it when the socket becomes writable (ContinueSendAsync).
// Addresses and ports are in host byte order. States: 0 closed, 1 created,
// 2 listening, 3 connection in progress, 4 connected. Failures are reported
// through CallError (response 0, severity 100) and answer false. A socket is
// used by one task at a time.
#pragma once

#include <cstdint>

namespace General {

class ISelectable {
 public:
  virtual int GetDescriptor() const = 0;
  virtual ~ISelectable() = default;
};

class CSocket : public ISelectable {
 public:
  enum EState : std::int32_t { kClosed = 0, kCreated = 1, kListening = 2, kConnecting = 3, kConnected = 4 };

  CSocket();
  CSocket(CSocket&& other) noexcept;
  ~CSocket() override;
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  int GetDescriptor() const override { return m_Descriptor; }
  std::int32_t GetState() const { return m_State; }
  bool HasPendingSend() const { return m_AsyncSend != nullptr; }
  void TakeOver(CSocket& other);

  bool Create();
  bool SetKeepAlive(bool on);
  bool SetNoDelay(bool on);
  bool SetNonBlocking(bool on);
  bool SetNonBlockingValue(bool flag, std::uint32_t value);
  bool Listen(std::uint16_t port, int backlog, std::uint32_t address = 0);
  bool Accept(CSocket& client, std::uint32_t* peerAddress);
  bool Connect(std::uint32_t address, std::uint16_t port);
  bool Close();
  // Bytes received; peerClosed when the peer closed or the receive failed.
  std::uint32_t Receive(void* buffer, std::uint32_t length, bool& peerClosed, bool waitAll);
  bool SendPart(const void* buffer, std::uint32_t length, std::uint32_t& offset);
  bool Send(const void* buffer, std::uint32_t length);
  bool SendAsync(const void* buffer, std::uint32_t length);
  bool ContinueSendAsync();

 private:
  struct SAsyncSend;
  void FreeAsync();

  int m_Descriptor;
  std::int32_t m_State;
  SAsyncSend* m_AsyncSend;
};

// Waits on read and write sets of 2048 descriptors with a time-out
// (milliseconds, -1 for ever). Wait overwrites the sets with the ready
// descriptors, so callers add theirs again before each Wait.
class CSelector {
 public:
  explicit CSelector(int timeoutMs = -1);
  virtual ~CSelector() = default;
  // True when a descriptor is ready (or the wait was interrupted).
  virtual bool Wait();

  void Clear();
  void AddRead(const ISelectable& object);
  void AddWrite(const ISelectable& object);
  void RemoveRead(const ISelectable& object);
  void RemoveWrite(const ISelectable& object);
  bool IsReadable(const ISelectable& object) const;
  bool IsWritable(const ISelectable& object) const;
  void AddReadDescriptor(int fd);
  bool IsReadableDescriptor(int fd) const;
  std::int32_t GetTimeoutSeconds() const { return m_Seconds; }
  std::int32_t GetTimeoutMicroseconds() const { return m_Microseconds; }

 protected:
  std::uint32_t m_Read[2048 / 32];
  std::uint32_t m_Write[2048 / 32];
  std::int32_t m_Seconds;
  std::int32_t m_Microseconds;
};

// A named pipe device (created and deleted here; the caller keeps the name).
class CPipeDevice {
 public:
  CPipeDevice() : m_Name(nullptr) {}
  CPipeDevice(const char* name, int messages, int bytes);
  ~CPipeDevice() { Delete(); }
  CPipeDevice(const CPipeDevice&) = delete;
  CPipeDevice& operator=(const CPipeDevice&) = delete;
  bool Create(const char* name, int messages, int bytes);
  bool Delete();
  const char* GetName() const { return m_Name; }

 private:
  const char* m_Name;
};

// An open descriptor on a file or pipe.
class CPipeFile : public ISelectable {
 public:
  CPipeFile() : m_Descriptor(-1) {}
  explicit CPipeFile(int descriptor) : m_Descriptor(descriptor > 0 ? descriptor : -1) {}
  CPipeFile(const char* name, int flags);
  ~CPipeFile() override;
  CPipeFile(const CPipeFile&) = delete;
  CPipeFile& operator=(const CPipeFile&) = delete;

  bool Open(const char* name, int flags);
  void Close();
  long Read(void* buffer, std::uint32_t n);
  long Write(const void* buffer, std::uint32_t n);
  long Seek(long offset, int origin);
  int GetDescriptor() const override { return m_Descriptor; }

 private:
  int m_Descriptor;
};

// A selector that also watches a pipe of its own, so that another task can
// wake the waiting task with Signal. Wait answers true only when another
// watched descriptor is ready and no Signal was pending; each Wait consumes
// at most one Signal (up to 100 can be pending).
class CPipeEvent : public CSelector {
 public:
  CPipeEvent();
  ~CPipeEvent() override;
  bool Create(const char* pipeName);
  bool Signal();
  bool Wait() override;

 private:
  bool m_Tried;
  bool m_Created;
  CPipeDevice m_Device;
  CPipeFile m_File;
};

int ChangeDirectory(const char* path);

}  // namespace General
