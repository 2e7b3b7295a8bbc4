#include "CBufferedStreamWriter.h"

#include <cstring>

#include "CallError.h"

namespace Streams {

namespace {
constexpr const char* kIntendName = "Streams::CBufferedStreamWriter::IntendToWrite";
constexpr const char* kWriteName = "Streams::CBufferedStreamWriter::WriteBytes";
}  // namespace

CBufferedStreamWriter::CBufferedStreamWriter(std::uint32_t initialSize, std::uint8_t consumerId, std::uint8_t poolId)
    : m_Buffer(initialSize, 32, consumerId, poolId), m_Written(0), m_Announced(0), m_State(kReady) {
  Reset();
}

void CBufferedStreamWriter::Reset() {
  m_Written = 0;
  m_Announced = 0;
  m_State = kReady;
}

bool CBufferedStreamWriter::IntendToWrite(std::uint32_t byteCount) {
  if (m_State != kReady) {
    CallError(0, 0, 100, "m_State= %i Function: %s  Line: %i", static_cast<int>(m_State), kIntendName, 73);
    m_State = kFailed;
    return false;
  }
  if (byteCount == 0) {
    m_Announced = 0;
    return true;
  }
  if (m_Buffer.GetCapacity() < byteCount && m_Buffer.Resize(byteCount) == nullptr) {
    CallError(0, 0, 100, "numBytes=%d Function: %s  Line: %i", static_cast<int>(byteCount), kIntendName, 53);
    m_State = kFailed;
    return false;
  }
  m_State = kWriting;
  m_Announced = byteCount;
  m_Written = 0;
  return true;
}

bool CBufferedStreamWriter::WriteBytes(const void* buffer, std::uint32_t count) {
  if (m_State != kWriting) {
    CallError(0, 0, 100, "m_State= %i Function: %s  Line: %i", static_cast<int>(m_State), kWriteName, 88);
    m_State = kFailed;
    return false;
  }
  std::uint32_t rest = m_Announced - m_Written;
  if (count > rest) {
    CallError(0, 0, 100, "(size=%d)>(rest=%d) Function: %s  Line: %i", static_cast<int>(count),
              static_cast<int>(rest), kWriteName, 98);
    m_State = kFailed;
    return false;
  }
  if (buffer == nullptr) {
    AssertReport("fromBuf != NULL", ".\\Src\\BufferedStreamWriter", kWriteName, 105);
    return false;
  }
  std::memcpy(m_Buffer.GetData() + m_Written, buffer, count);
  m_Written += count;
  if (m_Written < m_Announced) return true;
  if (Transmit(m_Buffer.GetData(), m_Written)) {
    Reset();
    return true;
  }
  CallError(0, 0, 100, "m_Written=%d Function: %s  Line: %i", static_cast<int>(m_Written), kWriteName, 119);
  m_State = kFailed;
  return false;
}

bool CMemoryStreamReader::IntendToRead(std::uint32_t byteCount) {
  if (m_State == kFailed) return false;
  if (byteCount > GetRemaining()) {
    m_State = kFailed;
    return false;
  }
  m_State = kReading;
  return true;
}

bool CMemoryStreamReader::ReadBytes(void* buffer, std::uint32_t count) {
  if (m_State == kFailed || buffer == nullptr) return false;
  if (count > GetRemaining()) {
    m_State = kFailed;
    return false;
  }
  std::memcpy(buffer, m_Data + m_Position, count);
  m_Position += count;
  return true;
}

bool CStreamReader::ReadObject(ISerializable& object) { return object.Deserialize(*this); }

bool CStreamReader::SkipBytes(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t scratch = 0;
    if (!ReadBytes(&scratch, 1)) {
      ReportFunctionLine(0, "Streams::CStreamReader::SkipBytes", 42);
      SetState(kFailed);
      return false;
    }
  }
  return true;
}

bool CStreamWriter::WriteObject(const ISerializable& object) { return object.Serialize(*this); }

}  // namespace Streams
