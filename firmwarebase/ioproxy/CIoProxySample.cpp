#include "CIoProxySample.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace FirmwareBase::FileSystem {

CIoProxySample::CIoProxySample(const char* text) : m_Sessions(kSessions) {
  std::memset(m_Text, 0, sizeof m_Text);
  if (text != nullptr) std::strncpy(m_Text, text, kTextSize - 1);
  m_Text[kTextSize - 1] = '\0';
}

uint32_t CIoProxySample::TextLength() const { return static_cast<uint32_t>(strnlen(m_Text, kTextSize - 1)); }

CIoProxySample::CIoProxySession* CIoProxySample::Session(int handle) {
  if (handle < 0 || handle >= kSessions) return nullptr;
  return &m_Sessions[static_cast<size_t>(handle)];
}

int CIoProxySample::Register(const char* fileName) {
  for (auto& s : m_Sessions) s.owner = this;
  return CIoProxyBase::Register(fileName);
}

int CIoProxySample::Open(int& handle, uint32_t, uint32_t) {
  Os::CScopedLock guard(m_Lock);
  for (int i = 0; i < kSessions; ++i) {
    if (m_Sessions[static_cast<size_t>(i)].openCount == 0) {
      m_Sessions[static_cast<size_t>(i)].openCount = 1;
      m_Sessions[static_cast<size_t>(i)].position = 0;
      handle = i;
      return i;
    }
  }
  handle = -1;
  return -1;
}

int CIoProxySample::Read(int handle, uint8_t* buffer, uint32_t length) {
  Os::CScopedLock guard(m_Lock);
  CIoProxySession* s = Session(handle);
  if (s == nullptr || s->openCount == 0 || buffer == nullptr) return -1;
  uint32_t end = TextLength() + 1;  // the end mark is part of the file
  if (s->position >= end) return 0;
  uint32_t n = std::min(length, end - s->position);
  std::memcpy(buffer, m_Text + s->position, n);
  s->position += n;
  return static_cast<int>(n);
}

int CIoProxySample::Write(int handle, const uint8_t* buffer, uint32_t length) {
  Os::CScopedLock guard(m_Lock);
  CIoProxySession* s = Session(handle);
  if (s == nullptr || s->openCount == 0 || buffer == nullptr) return -1;
  if (s->position >= kTextSize - 1) return 0;
  uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(kTextSize - 1) - s->position);
  std::memcpy(m_Text + s->position, buffer, n);
  s->position += n;
  m_Text[s->position] = '\0';
  return static_cast<int>(n);
}

int CIoProxySample::Ioctl(int handle, uint32_t function, uintptr_t argument) {
  Os::CScopedLock guard(m_Lock);
  CIoProxySession* s = Session(handle);
  if (s == nullptr || s->openCount == 0) return -1;
  uint32_t size = TextLength() + 1;
  switch (function) {
    case 1:
      if (argument == 0) return -1;
      *reinterpret_cast<uint32_t*>(argument) = size > s->position ? size - s->position : 0;
      return 0;
    case 7:
      if (argument > size) return -1;
      s->position = static_cast<uint32_t>(argument);
      return 0;
    case 8:
      return static_cast<int>(s->position);
    case 64: {
      if (argument == 0) return -1;
      auto* words = reinterpret_cast<uint32_t*>(argument);
      words[0] = 0;
      words[1] = 0;
      words[2] = size;
      return 0;
    }
    default:
      return -1;
  }
}

int CIoProxySample::Close(int handle) {
  Os::CScopedLock guard(m_Lock);
  CIoProxySession* s = Session(handle);
  if (s == nullptr || s->openCount == 0) return -1;
  --s->openCount;
  return 0;
}

}  // namespace FirmwareBase::FileSystem
