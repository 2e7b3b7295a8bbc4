// Records exchanged with the kernel's dynamic file system through the shared
// memory of an endpoint; 32-bit fields in the host byte order, copied field
// by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CIpcEndpoint.h"

namespace FirmwareBase::FileSystem {

// Kernel message (276 bytes): registration of the user task (type 1) or of a
// proxied file (type 2).
class CKernelMessage : public IIpcMessage {
 public:
  static constexpr size_t kSize = 276;
  enum : uint32_t { kRegisterUserTask = 1, kRegisterFile = 2 };

  uint32_t type = 0;
  int32_t userTaskId = -1;
  int32_t status = 0;
  uint32_t word16 = 0;      // type 1: assigned user task id (reply); type 2: proxy table row
  std::string text;         // type 1: context id (7 characters); type 2: file name (255)
  uint32_t bufferSize = 0;  // type 1
  int32_t timeoutTicks = 0; // type 1

  int WriteRequest(uint8_t* shared, size_t size) override { return Encode(shared, size); }
  int ReadReply(const uint8_t* shared, size_t size) override { return Decode(shared, size); }
  int ReadRequest(const uint8_t* shared, size_t size) override { return Decode(shared, size); }
  int WriteReply(uint8_t* shared, size_t size) override { return Encode(shared, size); }

  int Encode(uint8_t* out, size_t size) const;
  int Decode(const uint8_t* in, size_t size);
};

// File operation (52-byte record, the data area right behind it at offset 52).
class CFileOpMessage : public IIpcMessage {
 public:
  static constexpr size_t kSize = 52;
  enum : uint32_t { kOpen = 1, kRead = 2, kWrite = 3, kIoctl = 4, kClose = 5 };

  uint32_t row = 0;
  uint32_t operation = 0;
  int32_t handle = 0;
  int32_t result = 0;
  int32_t errorNumber = 0;
  uint32_t word20 = 0;  // open: flags; read/write: data address; ioctl: function
  uint32_t word24 = 0;  // open: mode; read/write: length; ioctl: argument
  uint32_t word28 = 0;
  uint32_t ioctlResults[5] = {};

  // Client side: the caller's data for a write, and where a read's data goes.
  const uint8_t* writeData = nullptr;
  uint8_t* readBuffer = nullptr;

  // Client: the record; a write also copies its data to offset 52. Both need
  // length + 52 bytes of shared memory.
  int WriteRequest(uint8_t* shared, size_t size) override;
  // Client: the reply; a read copies the data area into the caller's buffer.
  int ReadReply(const uint8_t* shared, size_t size) override;
  // Server: the record only; data stays in the shared data area.
  int ReadRequest(const uint8_t* shared, size_t size) override { return Decode(shared, size); }
  int WriteReply(uint8_t* shared, size_t size) override { return Encode(shared, size); }

  int Encode(uint8_t* out, size_t size) const;
  int Decode(const uint8_t* in, size_t size);
};

}  // namespace FirmwareBase::FileSystem
