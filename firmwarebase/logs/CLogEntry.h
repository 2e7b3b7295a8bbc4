// One log entry: the unit of every log, log pipe and log service.
//
// In memory an entry is a packed little-endian record held in a byte buffer
// of kBufferSize bytes (fields are read and written field by field, never by
// overlaying a structure):
//   offset 0  u16 size     whole entry in bytes, header included (<= 1024 in a store)
//   offset 2  u16 type     0 = body is a serialised value container, else text
//   offset 4  u64 time     UTC: seconds (high word), fraction and quality (low word)
//   offset 12 u32 entry id given by the store
//   offset 16 body         size - 16 bytes
#pragma once

#include <cstddef>
#include <cstdint>

namespace FirmwareBase {

class CLogEntry {
 public:
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kMaxStoredSize = 1024;  // largest entry a store accepts
  static constexpr size_t kBufferSize = 1044;     // entry buffer of the readers

  // A fresh entry: size 0, type 0, time 0, id 0 and first body word 2.
  CLogEntry();

  uint16_t GetSize() const { return Get16(0); }
  uint16_t GetType() const { return Get16(2); }
  uint64_t GetTimeStamp() const;
  uint32_t GetEntryId() const { return Get32(12); }
  uint8_t* GetBody() { return m_Data + kHeaderSize; }
  const uint8_t* GetBody() const { return m_Data + kHeaderSize; }
  size_t GetBodySize() const { return GetSize() > kHeaderSize ? GetSize() - kHeaderSize : 0; }

  void SetSize(uint16_t size) { Set16(0, size); }
  void SetType(uint16_t type) { Set16(2, type); }
  void SetTimeStamp(uint64_t time);
  void SetEntryId(uint32_t id) { Set32(12, id); }

  // Raw bytes of the entry (kBufferSize of them).
  uint8_t* Data() { return m_Data; }
  const uint8_t* Data() const { return m_Data; }

  // Copies `size` bytes of the source when this buffer can hold them;
  // answers whether it copied.
  bool CopyFrom(const CLogEntry& source);
  // Builds the entry from `length` raw bytes (its own size field must match
  // and lie within the buffer); answers whether it was taken.
  bool Assign(const uint8_t* bytes, size_t length);

  // Text form; mode -1 uses the entry's own type (0: body address, else the
  // body as text). Answers the characters written, 0 for a null buffer or a
  // formatting failure.
  int ToText(char* buffer, size_t length, int mode = -1) const;

  // "%08d.%03d": seconds and milliseconds of a 64-bit time value.
  static void TimeText(uint64_t time, char (&text)[32]);

 private:
  uint16_t Get16(size_t offset) const;
  uint32_t Get32(size_t offset) const;
  void Set16(size_t offset, uint16_t value);
  void Set32(size_t offset, uint32_t value);

  uint8_t m_Data[kBufferSize];
};

}  // namespace FirmwareBase
