// Streams::CBufferedStreamWriter: collects one announced message in a byte
// buffer and hands it to Transmit when it is complete.
//
// Use: IntendToWrite(total size), then the objects write themselves; the last
// byte triggers Transmit and the writer is ready again. WriteBytes outside an
// announced message, or beyond its size, is refused with a report and leaves
// the writer failed (4) until SetState or Reset.
#pragma once

#include <cstdint>

#include "StreamInterfaces.h"
#include "TArray.h"

namespace Streams {

class CBufferedStreamWriter : public CStreamWriter {
 public:
  CBufferedStreamWriter(std::uint32_t initialSize, std::uint8_t consumerId, std::uint8_t poolId);
  ~CBufferedStreamWriter() override = default;

  void SetState(std::int32_t state) override { m_State = state; }
  std::int32_t GetState() const override { return m_State; }
  bool IntendToWrite(std::uint32_t byteCount) override;
  bool WriteBytes(const void* buffer, std::uint32_t count) override;

  void Reset();
  std::uint32_t GetWritten() const { return m_Written; }
  std::uint32_t GetAnnounced() const { return m_Announced; }

 protected:
  // Delivers one complete message; true on success.
  virtual bool Transmit(const char* buffer, std::uint32_t size) = 0;

 private:
  General::TArray<char> m_Buffer;
  std::uint32_t m_Written;
  std::uint32_t m_Announced;
  std::int32_t m_State;
};

// A reader over a caller's bytes: every read is bounded by the end.
class CMemoryStreamReader : public CStreamReader {
 public:
  CMemoryStreamReader(const void* data, std::uint32_t size)
      : m_Data(static_cast<const std::uint8_t*>(data)), m_Size(data != nullptr ? size : 0), m_Position(0),
        m_State(kReady) {}

  void SetState(std::int32_t state) override { m_State = state; }
  std::int32_t GetState() const override { return m_State; }
  bool IntendToRead(std::uint32_t byteCount) override;
  bool ReadBytes(void* buffer, std::uint32_t count) override;

  std::uint32_t GetPosition() const { return m_Position; }
  std::uint32_t GetRemaining() const { return m_Size - m_Position; }

 private:
  const std::uint8_t* m_Data;
  std::uint32_t m_Size;
  std::uint32_t m_Position;
  std::int32_t m_State;
};

}  // namespace Streams
