// Files this process serves to the kernel's dynamic file system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLogOs.h"

namespace FirmwareBase::FileSystem {

namespace Os = ApplicationFramework::Log::Os;

// A proxied file. Operations answer -1 with the task's error number set on
// failure; the base versions always fail. Proxies live for the process.
class CIoProxyBase {
 public:
  CIoProxyBase() = default;
  CIoProxyBase(const CIoProxyBase&) = delete;
  CIoProxyBase& operator=(const CIoProxyBase&) = delete;
  // A proxy is never destroyed: the kernel may call it at any time.
  virtual ~CIoProxyBase();

  // Registers the proxy for a file of the proxy table (0 or -1).
  virtual int Register(const char* fileName);
  virtual int Open(int& handle, uint32_t flags, uint32_t mode);
  virtual int Read(int handle, uint8_t* buffer, uint32_t length);
  virtual int Write(int handle, const uint8_t* buffer, uint32_t length);
  // Function 1 writes its count through argument (a uint32_t*), 64 fills five
  // words; other functions take a plain value.
  virtual int Ioctl(int handle, uint32_t function, uintptr_t argument);
  virtual int Close(int handle);
};

// The proxy table: 13 rows of proxied files, each served through context "Log".
class CProxyTable {
 public:
  static constexpr int kRows = 13;
  struct SRow {
    const char* fileName;
    const char* contextId;
    CIoProxyBase* proxy;
    int contextIndex;
  };

  static CProxyTable& GetInstance();
  // Resolves each row's context; false when a row's context is unknown.
  bool Init();
  // 0, or -1 with errors 618 to 620.
  int Register(const char* fileName, CIoProxyBase* proxy);
  // 0 and the row's proxy (which may be null), -1 for a row outside 0..12.
  int GetProxy(int row, CIoProxyBase*& proxy);
  const SRow& Row(int row) const { return m_Rows[row]; }
  // Empties the proxies (tests only).
  void ClearForTest();

 private:
  CProxyTable();
  Os::CLock m_Lock;
  SRow m_Rows[kRows];
};

}  // namespace FirmwareBase::FileSystem
