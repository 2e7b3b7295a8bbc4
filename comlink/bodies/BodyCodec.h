// Field codecs of the ACSI bodies: every integer least significant byte
// first, fields back to back.
//
// Writers put a field at buffer + *position and advance the position; the
// caller sized the buffer with the body's GetSize. CBodyIn reads fields of a
// received body against its end: a field that would pass the end fails and
// nothing moves, so no reader ever looks past the received bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "CUtcTimeStamp.h"

namespace IEC61850::Body {

inline void PutU8(std::uint8_t* buffer, int* position, std::uint8_t v) { buffer[(*position)++] = v; }
inline void PutU16(std::uint8_t* buffer, int* position, std::uint16_t v) {
  buffer[*position] = static_cast<std::uint8_t>(v);
  buffer[*position + 1] = static_cast<std::uint8_t>(v >> 8);
  *position += 2;
}
inline void PutU32(std::uint8_t* buffer, int* position, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) buffer[*position + i] = static_cast<std::uint8_t>(v >> (8 * i));
  *position += 4;
}
inline void PutI32(std::uint8_t* buffer, int* position, std::int32_t v) {
  PutU32(buffer, position, static_cast<std::uint32_t>(v));
}
// A time stamp travels as its low word, then its high word.
inline void PutTime(std::uint8_t* buffer, int* position, const CUtcTimeStamp& t) {
  PutU32(buffer, position, t.GetLow());
  PutU32(buffer, position, t.GetHigh());
}
inline void PutBytes(std::uint8_t* buffer, int* position, const void* bytes, std::size_t n) {
  if (n != 0) std::memcpy(buffer + *position, bytes, n);
  *position += static_cast<int>(n);
}
// Flags travel as exactly 0 or 1.
inline void PutFlag(std::uint8_t* buffer, int* position, bool flag) { PutU8(buffer, position, flag ? 1 : 0); }

// Bounded reader over buffer[0, end) starting at *position.
class CBodyIn {
 public:
  CBodyIn(const std::uint8_t* buffer, int end, int* position)
      : m_Buffer(buffer), m_End(end < 0 ? 0 : end), m_Position(position) {}

  bool Valid() const { return m_Buffer != nullptr && m_Position != nullptr && *m_Position >= 0; }
  int Position() const { return *m_Position; }
  int End() const { return m_End; }
  int Left() const { return m_End - *m_Position; }
  const std::uint8_t* Buffer() const { return m_Buffer; }
  // Narrows the end (a body's own length field); never widens it.
  bool LimitTo(int end) {
    if (end < *m_Position || end > m_End) return false;
    m_End = end;
    return true;
  }

  bool Has(int n) const { return n >= 0 && *m_Position <= m_End - n; }
  bool U8(std::uint8_t& v) {
    if (!Has(1)) return false;
    v = m_Buffer[(*m_Position)++];
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (!Has(2)) return false;
    const std::uint8_t* p = m_Buffer + *m_Position;
    v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    *m_Position += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (!Has(4)) return false;
    const std::uint8_t* p = m_Buffer + *m_Position;
    v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    *m_Position += 4;
    return true;
  }
  bool I32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool Time(CUtcTimeStamp& t) {
    if (!Has(8)) return false;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    U32(low);
    U32(high);
    t = CUtcTimeStamp(low, high);
    return true;
  }
  // A flag is set only by the byte 1.
  bool Flag(bool& flag) {
    std::uint8_t b = 0;
    if (!U8(b)) return false;
    flag = b == 1;
    return true;
  }
  bool Bytes(void* out, int n) {
    if (!Has(n)) return false;
    if (n != 0) std::memcpy(out, m_Buffer + *m_Position, static_cast<std::size_t>(n));
    *m_Position += n;
    return true;
  }
  // Moves back to an earlier position of the same body.
  void Rewind(int to) {
    if (to >= 0 && to <= *m_Position) *m_Position = to;
  }
  bool Skip(int n) {
    if (!Has(n)) return false;
    *m_Position += n;
    return true;
  }

 private:
  const std::uint8_t* m_Buffer;
  int m_End;
  int* m_Position;
};

// Restores the position on every way out unless Keep() was called: a reader
// that fails leaves the position where the body began.
class CPositionGuard {
 public:
  explicit CPositionGuard(int* position) : m_Position(position), m_Start(position != nullptr ? *position : 0) {}
  ~CPositionGuard() {
    if (!m_Kept && m_Position != nullptr) *m_Position = m_Start;
  }
  CPositionGuard(const CPositionGuard&) = delete;
  CPositionGuard& operator=(const CPositionGuard&) = delete;
  int Keep(int result) {
    if (result == 0) m_Kept = true;
    return result;
  }
  int Start() const { return m_Start; }

 private:
  int* m_Position;
  int m_Start;
  bool m_Kept = false;
};

}  // namespace IEC61850::Body
