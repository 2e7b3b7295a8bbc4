// The serialisation interfaces of every message that crosses a task, process
// or board boundary.
//
// Values travel in the byte order of the machine (the value functions hand a
// variable's bytes to the stream as they lie in memory). Stream states:
// 0 no channel, 1 reading, 2 writing, 3 ready, 4 failed.
#pragma once

#include <cstdint>

namespace Streams {

enum EStreamState : std::int32_t {
  kNoChannel = 0,
  kReading = 1,
  kWriting = 2,
  kReady = 3,
  kFailed = 4,
};

class ISerializable;

class CStreamReader {
 public:
  virtual void SetState(std::int32_t state) = 0;
  virtual std::int32_t GetState() const = 0;
  virtual bool IntendToRead(std::uint32_t byteCount) = 0;
  // True when all count bytes were read.
  virtual bool ReadBytes(void* buffer, std::uint32_t count) = 0;

  bool Succeeded() const { return GetState() == kReading || GetState() == kReady; }
  bool ReadObject(ISerializable& object);
  // Reads and drops count bytes; a failed read reports and leaves the reader
  // failed (4).
  bool SkipBytes(std::uint32_t count);

  virtual ~CStreamReader() = default;
};

class CStreamWriter {
 public:
  virtual void SetState(std::int32_t state) = 0;
  virtual std::int32_t GetState() const = 0;
  virtual bool IntendToWrite(std::uint32_t byteCount) = 0;
  // True when all count bytes were written.
  virtual bool WriteBytes(const void* buffer, std::uint32_t count) = 0;

  bool Succeeded() const { return GetState() == kWriting || GetState() == kReady; }
  bool WriteObject(const ISerializable& object);

  virtual ~CStreamWriter() = default;
};

class ISerializable {
 public:
  virtual ~ISerializable() = default;
  // Bytes the object writes.
  virtual std::uint32_t GetStreamSize() const = 0;
  virtual bool Deserialize(CStreamReader& reader) = 0;
  virtual bool Serialize(CStreamWriter& writer) const = 0;
};

inline bool Read8(CStreamReader& reader, std::uint8_t& value) { return reader.ReadBytes(&value, 1); }
inline bool Read8(CStreamReader& reader, std::int8_t& value) { return reader.ReadBytes(&value, 1); }
inline bool Read8(CStreamReader& reader, char& value) { return reader.ReadBytes(&value, 1); }
inline bool Read8(CStreamReader& reader, bool& value) {
  std::uint8_t b = 0;
  bool ok = reader.ReadBytes(&b, 1);
  value = b != 0;
  return ok;
}
inline bool Read16(CStreamReader& reader, std::uint16_t& value) { return reader.ReadBytes(&value, 2); }
inline bool Read16(CStreamReader& reader, std::int16_t& value) { return reader.ReadBytes(&value, 2); }
inline bool Read32(CStreamReader& reader, std::uint32_t& value) { return reader.ReadBytes(&value, 4); }
inline bool Read32(CStreamReader& reader, std::int32_t& value) { return reader.ReadBytes(&value, 4); }
inline bool Read64(CStreamReader& reader, std::uint64_t& value) { return reader.ReadBytes(&value, 8); }
inline bool Read64(CStreamReader& reader, std::int64_t& value) { return reader.ReadBytes(&value, 8); }

inline bool Write8(CStreamWriter& writer, std::uint8_t value) { return writer.WriteBytes(&value, 1); }
inline bool Write8(CStreamWriter& writer, std::int8_t value) { return writer.WriteBytes(&value, 1); }
inline bool Write8(CStreamWriter& writer, char value) { return writer.WriteBytes(&value, 1); }
inline bool Write8(CStreamWriter& writer, bool value) {
  std::uint8_t b = value ? 1 : 0;
  return writer.WriteBytes(&b, 1);
}
inline bool Write16(CStreamWriter& writer, std::uint16_t value) { return writer.WriteBytes(&value, 2); }
inline bool Write16(CStreamWriter& writer, std::int16_t value) { return writer.WriteBytes(&value, 2); }
inline bool Write32(CStreamWriter& writer, std::uint32_t value) { return writer.WriteBytes(&value, 4); }
inline bool Write32(CStreamWriter& writer, std::int32_t value) { return writer.WriteBytes(&value, 4); }
inline bool Write64(CStreamWriter& writer, std::uint64_t value) { return writer.WriteBytes(&value, 8); }
inline bool Write64(CStreamWriter& writer, std::int64_t value) { return writer.WriteBytes(&value, 8); }

}  // namespace Streams
