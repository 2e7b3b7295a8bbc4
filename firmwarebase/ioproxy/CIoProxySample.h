// The sample proxied file "/dynfs/test/dynfile.LOG": a 512-byte text read
// and written by up to five sessions at a time.
#pragma once

#include <vector>

#include "CIoProxy.h"

namespace FirmwareBase::FileSystem {

class CIoProxySample : public CIoProxyBase {
 public:
  static constexpr size_t kTextSize = 512;
  static constexpr int kSessions = 5;

  struct CIoProxySession {
    uint32_t openCount = 0;
    uint32_t position = 0;
    CIoProxySample* owner = nullptr;
  };

  explicit CIoProxySample(const char* text);

  int Register(const char* fileName) override;
  // The first free session's number as handle; -1 when all five are open.
  int Open(int& handle, uint32_t flags, uint32_t mode) override;
  // Copies from the position up to and including the text's end mark.
  int Read(int handle, uint8_t* buffer, uint32_t length) override;
  // Copies at the position (at most up to byte 511) and ends the text behind it.
  int Write(int handle, const uint8_t* buffer, uint32_t length) override;
  // 1 bytes left, 7 set position, 8 get position, 64 size.
  int Ioctl(int handle, uint32_t function, uintptr_t argument) override;
  int Close(int handle) override;

 private:
  CIoProxySession* Session(int handle);
  uint32_t TextLength() const;

  Os::CLock m_Lock;
  char m_Text[kTextSize];
  std::vector<CIoProxySession> m_Sessions;
};

}  // namespace FirmwareBase::FileSystem
