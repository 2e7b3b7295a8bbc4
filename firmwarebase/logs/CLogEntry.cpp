#include "CLogEntry.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace FirmwareBase {

CLogEntry::CLogEntry() {
  std::memset(m_Data, 0, sizeof m_Data);
  Set32(kHeaderSize, 2);
}

uint16_t CLogEntry::Get16(size_t offset) const {
  uint16_t v;
  std::memcpy(&v, m_Data + offset, sizeof v);
  return v;
}
uint32_t CLogEntry::Get32(size_t offset) const {
  uint32_t v;
  std::memcpy(&v, m_Data + offset, sizeof v);
  return v;
}
void CLogEntry::Set16(size_t offset, uint16_t value) { std::memcpy(m_Data + offset, &value, sizeof value); }
void CLogEntry::Set32(size_t offset, uint32_t value) { std::memcpy(m_Data + offset, &value, sizeof value); }

uint64_t CLogEntry::GetTimeStamp() const {
  uint64_t v;
  std::memcpy(&v, m_Data + 4, sizeof v);
  return v;
}
void CLogEntry::SetTimeStamp(uint64_t time) { std::memcpy(m_Data + 4, &time, sizeof time); }

bool CLogEntry::CopyFrom(const CLogEntry& source) {
  size_t size = source.GetSize();
  if (size > kBufferSize) return false;
  std::memcpy(m_Data, source.m_Data, size);
  return true;
}

bool CLogEntry::Assign(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < kHeaderSize || length > kBufferSize) return false;
  uint16_t size;
  std::memcpy(&size, bytes, sizeof size);
  if (size != length) return false;
  std::memcpy(m_Data, bytes, length);
  return true;
}

void CLogEntry::TimeText(uint64_t time, char (&text)[32]) {
  uint32_t seconds = static_cast<uint32_t>(time >> 32);
  uint32_t fraction = static_cast<uint32_t>(time & 0xFFFFFFFFu) >> 8;
  uint32_t ms = static_cast<uint32_t>((static_cast<uint64_t>(fraction) * 1000u) >> 24);
  snprintf(text, sizeof text, "%08d.%03d", static_cast<int>(seconds), static_cast<int>(ms));
}

int CLogEntry::ToText(char* buffer, size_t length, int mode) const {
  if (buffer == nullptr || length == 0) return 0;
  if (mode == -1) mode = GetType();
  // The time text lives in the caller's frame: one buffer shared by all
  // callers would let concurrent dumps overwrite each other's text.
  char time[32];
  TimeText(GetTimeStamp(), time);
  int n;
  if (mode == 0) {
    n = snprintf(buffer, length, "Type:0x%04X Id:0x%08u Time:%ss Data:0x%08" PRIxPTR,
                 static_cast<unsigned>(GetType()), static_cast<unsigned>(GetEntryId()), time,
                 reinterpret_cast<uintptr_t>(GetBody()));
  } else {
    size_t body = GetBodySize();
    if (body > kBufferSize - kHeaderSize) body = kBufferSize - kHeaderSize;
    // The body is text without an end mark: print at most its length, and stop at a zero.
    n = snprintf(buffer, length, "Type:0x%04X Id:0x%08u Time:%ss %.*s",
                 static_cast<unsigned>(GetType()), static_cast<unsigned>(GetEntryId()), time,
                 static_cast<int>(body), reinterpret_cast<const char*>(GetBody()));
  }
  if (n < 0) return 0;
  return static_cast<size_t>(n) >= length ? static_cast<int>(length - 1) : n;
}

}  // namespace FirmwareBase
