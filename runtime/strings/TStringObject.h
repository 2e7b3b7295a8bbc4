// General::TStringObject: the shared, reference-counted body of a string.
//
// Holds at most 65,535 characters (16-bit length and capacity); the character
// at index length is always 0. The buffer comes from the memory manager under
// the body's consumer and pool. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CallError.h"
#include "MemMgmt.h"

namespace General {

inline constexpr std::size_t kMaxStringLength = 65535;

template <typename T>
struct TCharName;
template <>
struct TCharName<char> {
  static constexpr const char* kName = "char";
};
template <>
struct TCharName<char16_t> {
  static constexpr const char* kName = "wchar_t";
};

// Index of the first occurrence of ch (or of the terminator when ch is
// missing); 0 for a null text.
template <typename T>
inline std::size_t StrIndexOf(const T* text, T ch) {
  if (text == nullptr) return 0;
  std::size_t i = 0;
  while (text[i] != ch && text[i] != 0) ++i;
  return i;
}

template <typename T>
inline std::size_t StrLen(const T* text) {
  return StrIndexOf(text, T(0));
}

inline std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// Texts longer than a string can hold are cut to 65,535 characters and reported.
void ReportStringTooLong(const char* function, std::size_t length);

template <typename T>
class TStringObject {
 public:
  TStringObject(const T* text, std::size_t capacity, std::uint8_t consumerId, std::uint8_t poolId)
      : m_RefCount(0), m_Capacity(0), m_Length(0), m_Reserved(0), m_Buffer(nullptr), m_ConsumerId(consumerId),
        m_PoolId(poolId) {
    std::size_t textLength = Clamp(StrLen(text));
    capacity = Clamp(capacity);
    m_Capacity = static_cast<std::uint16_t>(capacity != 0 ? capacity : textLength);
    m_Length = static_cast<std::uint16_t>(capacity != 0 ? (capacity < textLength ? capacity : textLength) : textLength);
    Initialize(text);
  }

  TStringObject(const TStringObject& other, std::size_t capacity, std::uint8_t consumerId, std::uint8_t poolId)
      : m_RefCount(0), m_Capacity(0), m_Length(0), m_Reserved(0), m_Buffer(nullptr), m_ConsumerId(consumerId),
        m_PoolId(poolId) {
    capacity = Clamp(capacity);
    m_Capacity = static_cast<std::uint16_t>(capacity != 0 ? capacity : other.m_Length);
    m_Length = capacity != 0 ? static_cast<std::uint16_t>(capacity < other.m_Length ? capacity : other.m_Length)
                             : other.m_Length;
    Initialize(other.m_Buffer);
  }

  TStringObject(std::size_t capacity, std::uint8_t consumerId, std::uint8_t poolId)
      : m_RefCount(0), m_Capacity(static_cast<std::uint16_t>(Clamp(capacity))), m_Length(0), m_Reserved(0),
        m_Buffer(nullptr), m_ConsumerId(consumerId), m_PoolId(poolId) {
    Initialize(T(0));
  }

  TStringObject(const TStringObject&) = delete;
  TStringObject& operator=(const TStringObject&) = delete;

  ~TStringObject() {
    T* buffer = m_Buffer;
    m_Buffer = nullptr;
    delete[] buffer;
  }

  // Allocates capacity + 1 characters and copies length characters of text
  // (a null text gives zeros). Null when there is no memory.
  T* Initialize(const T* text) {
    m_Buffer = AllocBuffer(m_Capacity, 454);
    if (m_Buffer == nullptr) {
      m_Length = 0;
      m_Capacity = 0;
      return nullptr;
    }
    for (std::size_t i = 0; i < m_Length; ++i) m_Buffer[i] = text != nullptr ? text[i] : T(0);
    m_Buffer[m_Length] = 0;
    return m_Buffer;
  }

  T* Initialize(T fill) {
    m_Buffer = AllocBuffer(m_Capacity, 472);
    if (m_Buffer == nullptr) {
      m_Length = 0;
      m_Capacity = 0;
      return nullptr;
    }
    for (std::size_t i = 0; i < m_Length; ++i) m_Buffer[i] = fill;
    m_Buffer[m_Length] = 0;
    return m_Buffer;
  }

  // Raises the capacity to exactly n. On failure the old buffer stays and the
  // answer is false.
  bool Reserve(std::size_t n) {
    n = Clamp(n);
    if (m_Buffer != nullptr && m_Capacity >= n) return true;
    T* buffer = AllocBuffer(n, 454);
    if (buffer == nullptr) return false;
    for (std::size_t i = 0; i < m_Length; ++i) buffer[i] = m_Buffer[i];
    buffer[m_Length] = 0;
    delete[] m_Buffer;
    m_Buffer = buffer;
    m_Capacity = static_cast<std::uint16_t>(n);
    return true;
  }

  void Append(const T* text, std::size_t n) {
    if (n > kMaxStringLength - m_Length) {
      ReportStringTooLong(IsolateName(), m_Length + n);
      n = kMaxStringLength - m_Length;
    }
    // A text inside this very buffer must survive the buffer's growth.
    auto at = reinterpret_cast<std::uintptr_t>(text);
    auto begin = reinterpret_cast<std::uintptr_t>(m_Buffer);
    bool inside = m_Buffer != nullptr && at >= begin && at <= begin + sizeof(T) * m_Capacity;
    std::size_t offset = inside ? (at - begin) / sizeof(T) : 0;
    Reserve(m_Length + n);
    if (inside) text = m_Buffer + offset;
    if (m_Buffer == nullptr) return;
    if (n > static_cast<std::size_t>(m_Capacity - m_Length)) n = m_Capacity - m_Length;
    for (std::size_t i = 0; i < n; ++i) m_Buffer[m_Length + i] = text[i];
    m_Length = static_cast<std::uint16_t>(m_Length + n);
    m_Buffer[m_Length] = 0;
  }

  void AppendFill(T ch, std::size_t count) {
    if (count > kMaxStringLength - m_Length) {
      ReportStringTooLong(IsolateName(), m_Length + count);
      count = kMaxStringLength - m_Length;
    }
    Reserve(m_Length + count);
    if (m_Buffer == nullptr) return;
    if (count > static_cast<std::size_t>(m_Capacity - m_Length)) count = m_Capacity - m_Length;
    for (std::size_t i = 0; i < count; ++i) m_Buffer[m_Length + i] = ch;
    m_Length = static_cast<std::uint16_t>(m_Length + count);
    m_Buffer[m_Length] = 0;
  }

  void SetLength(std::size_t n, T fill) {
    if (n > kMaxStringLength) {
      ReportStringTooLong(IsolateName(), n);
      n = kMaxStringLength;
    }
    if (n > m_Length) {
      Reserve(n);
      if (m_Buffer == nullptr) return;
      if (n > m_Capacity) n = m_Capacity;
      for (std::size_t i = m_Length; i < n; ++i) m_Buffer[i] = fill;
    }
    if (m_Buffer == nullptr) return;
    m_Length = static_cast<std::uint16_t>(n);
    m_Buffer[m_Length] = 0;
  }

  void Assign(const T* text, std::size_t n) {
    m_Length = 0;
    if (m_Buffer != nullptr) m_Buffer[0] = 0;
    Append(text, n);
  }

  std::uint16_t IncRef() { return ++m_RefCount; }
  std::uint16_t DecRef() { return --m_RefCount; }
  std::uint16_t GetRefCount() const { return m_RefCount; }

  T* GetBuffer() const { return m_Buffer; }
  std::uint16_t GetLength() const { return m_Length; }
  std::uint16_t GetCapacity() const { return m_Capacity; }
  std::uint8_t GetConsumerId() const { return m_ConsumerId; }
  std::uint8_t GetPoolId() const { return m_PoolId; }

  static const char* IsolateName() {
    return TCharName<T>::kName[0] == 'c' ? "General::TBasicString<char>::Isolate"
                                         : "General::TBasicString<wchar_t>::Isolate";
  }

 private:
  static std::size_t Clamp(std::size_t n) {
    if (n > kMaxStringLength) {
      ReportStringTooLong(TCharName<T>::kName[0] == 'c' ? "General::TStringObject<char>"
                                                        : "General::TStringObject<wchar_t>",
                          n);
      return kMaxStringLength;
    }
    return n;
  }

  T* AllocBuffer(std::size_t capacity, int line) {
    T* buffer = new (m_ConsumerId, m_PoolId) T[capacity + 1];
    if (buffer == nullptr) {
      ReportFunctionLine(1,
                         TCharName<T>::kName[0] == 'c' ? "General::TStringObject<char>::Initialize"
                                                       : "General::TStringObject<wchar_t>::Initialize",
                         line);
    }
    return buffer;
  }

  std::uint16_t m_RefCount;
  std::uint16_t m_Capacity;
  std::uint16_t m_Length;
  std::uint16_t m_Reserved;
  T* m_Buffer;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

}  // namespace General
