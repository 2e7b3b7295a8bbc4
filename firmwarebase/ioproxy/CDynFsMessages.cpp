#include "CDynFsMessages.h"

#include <cstring>

namespace FirmwareBase::FileSystem {

namespace {
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

int CKernelMessage::Encode(uint8_t* out, size_t size) const {
  if (out == nullptr || size < kSize) return -1;
  std::memset(out, 0, kSize);
  Put32(out + 0, type);
  Put32(out + 4, static_cast<uint32_t>(userTaskId));
  Put32(out + 8, static_cast<uint32_t>(status));
  Put32(out + 16, word16);
  if (type == kRegisterUserTask) {
    std::memcpy(out + 20, text.data(), std::min<size_t>(text.size(), 7));
    Put32(out + 28, bufferSize);
    Put32(out + 32, static_cast<uint32_t>(timeoutTicks));
  } else {
    std::memcpy(out + 20, text.data(), std::min<size_t>(text.size(), 255));
  }
  return 0;
}

int CKernelMessage::Decode(const uint8_t* in, size_t size) {
  if (in == nullptr || size < kSize) return -1;
  type = Get32(in + 0);
  userTaskId = static_cast<int32_t>(Get32(in + 4));
  status = static_cast<int32_t>(Get32(in + 8));
  word16 = Get32(in + 16);
  if (type == kRegisterUserTask) {
    text.assign(reinterpret_cast<const char*>(in + 20), strnlen(reinterpret_cast<const char*>(in + 20), 7));
    bufferSize = Get32(in + 28);
    timeoutTicks = static_cast<int32_t>(Get32(in + 32));
  } else {
    text.assign(reinterpret_cast<const char*>(in + 20), strnlen(reinterpret_cast<const char*>(in + 20), 255));
  }
  return 0;
}

int CFileOpMessage::Encode(uint8_t* out, size_t size) const {
  if (out == nullptr || size < kSize) return -1;
  Put32(out + 0, row);
  Put32(out + 4, operation);
  Put32(out + 8, static_cast<uint32_t>(handle));
  Put32(out + 12, static_cast<uint32_t>(result));
  Put32(out + 16, static_cast<uint32_t>(errorNumber));
  Put32(out + 20, word20);
  Put32(out + 24, word24);
  Put32(out + 28, word28);
  for (int i = 0; i < 5; ++i) Put32(out + 32 + 4 * i, ioctlResults[i]);
  return 0;
}

int CFileOpMessage::Decode(const uint8_t* in, size_t size) {
  if (in == nullptr || size < kSize) return -1;
  row = Get32(in + 0);
  operation = Get32(in + 4);
  handle = static_cast<int32_t>(Get32(in + 8));
  result = static_cast<int32_t>(Get32(in + 12));
  errorNumber = static_cast<int32_t>(Get32(in + 16));
  word20 = Get32(in + 20);
  word24 = Get32(in + 24);
  word28 = Get32(in + 28);
  for (int i = 0; i < 5; ++i) ioctlResults[i] = Get32(in + 32 + 4 * i);
  return 0;
}

int CFileOpMessage::WriteRequest(uint8_t* shared, size_t size) {
  bool withData = operation == kRead || operation == kWrite;
  if (withData && (size < kSize || word24 > size - kSize)) return -1;
  CFileOpMessage copy = *this;
  if (withData) copy.word20 = static_cast<uint32_t>(kSize);  // the data lies at offset 52
  if (copy.Encode(shared, size) != 0) return -1;
  if (operation == kWrite && word24 > 0) {
    if (writeData == nullptr) return -1;
    std::memcpy(shared + kSize, writeData, word24);
  }
  return 0;
}

int CFileOpMessage::ReadReply(const uint8_t* shared, size_t size) {
  uint32_t keepAddress = word20;
  uint32_t length = word24;
  uint32_t op = operation;
  if (Decode(shared, size) != 0) return -1;
  if (op == kRead || op == kWrite) word20 = keepAddress;
  if (op == kRead && result > 0) {
    uint32_t n = static_cast<uint32_t>(result);
    if (n > length || readBuffer == nullptr || n > size - kSize) return -1;
    std::memcpy(readBuffer, shared + kSize, n);
  }
  return 0;
}

}  // namespace FirmwareBase::FileSystem
