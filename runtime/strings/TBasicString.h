// General::TBasicString: the program's copy-on-write string.
//
// A small handle (a TPointer to a shared TStringObject body plus the consumer
// and pool under which it creates bodies). Copies share the body; the first
// change of a shared body makes it private (Isolate). At most 65,535
// characters: longer texts are cut and reported. No operation throws; a
// failed allocation is reported through CallError.
//
// TBasicString<char> is the 8-bit text, TBasicString<char16_t> the UTF-16 text
// (reported under the name "wchar_t").
#pragma once

#include <cstddef>
#include <cstdint>

#include "TPointer.h"
#include "TStringObject.h"

namespace General {

template <typename T>
class TBasicString;

template <>
struct TReportName<TStringObject<char>> {
  static const char* Get() { return "class General::TStringObject<char>"; }
};
template <>
struct TReportName<TStringObject<char16_t>> {
  static const char* Get() { return "class General::TStringObject<wchar_t>"; }
};

template <typename T>
class TBasicString {
 public:
  using Body = TStringObject<T>;

  // length 0: the whole text, capacity its length; otherwise capacity =
  // length and at most length characters of text. A null text is empty.
  TBasicString(const T* text = nullptr, std::size_t length = 0, std::uint8_t consumerId = 0, std::uint8_t poolId = 0)
      : m_ConsumerId(consumerId), m_PoolId(poolId) {
    Body* body = new (consumerId, poolId) Body(text, length, consumerId, poolId);
    m_Body.AssignBody(body);
    if (body == nullptr) ReportFunctionLine(1, CtorName(), 505);
  }

  // length 0: shares the other's body; otherwise a private body of the
  // other's text cut to length. The handle's tags are the given ones.
  TBasicString(const TBasicString& other, std::size_t length = 0, std::uint8_t consumerId = 0,
               std::uint8_t poolId = 0)
      : m_ConsumerId(consumerId), m_PoolId(poolId) {
    const Body* otherBody = other.m_Body.Get();
    if (length == 0 && otherBody != nullptr) {
      m_Body.AssignBody(const_cast<Body*>(otherBody));
      return;
    }
    Body* body = otherBody != nullptr ? new (consumerId, poolId) Body(*otherBody, length, consumerId, poolId)
                                      : new (consumerId, poolId) Body(static_cast<const T*>(nullptr), 0, consumerId, poolId);
    m_Body.AssignBody(body);
    if (body == nullptr) ReportFunctionLine(1, CtorName(), 488);
  }

  // Empty string with room for capacity characters.
  TBasicString(std::size_t capacity, std::uint8_t consumerId, std::uint8_t poolId)
      : m_ConsumerId(consumerId), m_PoolId(poolId) {
    Body* body = new (consumerId, poolId) Body(capacity, consumerId, poolId);
    m_Body.AssignBody(body);
    if (body == nullptr) ReportFunctionLine(1, CtorName(), 472);
  }

  virtual ~TBasicString() = default;

  TBasicString& operator=(const TBasicString& other) {
    if (this != &other) AssignShared(other, false);
    return *this;
  }

  // Wide form: assigns a C text when it differs.
  TBasicString& operator=(const T* text) {
    AssignIfDifferent(text);
    return *this;
  }

  // Pointer to the characters; reports and answers null without a body.
  const T* GetBuffer() const {
    const Body* body = *m_Body;
    return body != nullptr ? body->GetBuffer() : nullptr;
  }
  // Text that is never null ("" without a body).
  const T* GetText() const {
    static const T empty[1] = {0};
    const Body* body = m_Body.Get();
    return body != nullptr && body->GetBuffer() != nullptr ? body->GetBuffer() : empty;
  }
  std::uint16_t GetLength() const { return m_Body.Get() != nullptr ? m_Body.Get()->GetLength() : 0; }
  std::uint16_t GetCapacity() const { return m_Body.Get() != nullptr ? m_Body.Get()->GetCapacity() : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  std::uint8_t GetConsumerId() const { return m_ConsumerId; }
  std::uint8_t GetPoolId() const { return m_PoolId; }
  // Number of strings sharing the body (0 without a body).
  std::uint16_t GetRefCount() const { return m_Body.Get() != nullptr ? m_Body.Get()->GetRefCount() : 0; }
  const Body* GetBody() const { return m_Body.Get(); }
  // The character at index (must be below the length).
  T GetAt(std::size_t index) const { return GetText()[index]; }

  bool operator==(const T* text) const {
    std::size_t n = StrLen(text);
    if (n != GetLength()) return false;
    const T* mine = GetText();
    for (std::size_t i = 0; i < n; ++i) {
      if (mine[i] != text[i]) return false;
    }
    return true;
  }
  bool operator!=(const T* text) const { return !(*this == text); }
  friend bool operator==(const T* text, const TBasicString& s) { return s == text; }
  bool operator==(const TBasicString& other) const { return IsEqual(*this, other); }
  bool operator!=(const TBasicString& other) const { return !IsEqual(*this, other); }

  static bool IsEqual(const TBasicString& a, const TBasicString& b) {
    if (a.GetLength() != b.GetLength()) return false;
    const T* x = a.GetText();
    const T* y = b.GetText();
    for (std::size_t i = 0; i < a.GetLength(); ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }

  void AssignShared(const TBasicString& other, bool deep) {
    if (deep) {
      Assign(other.GetText(), other.GetLength());
      return;
    }
    m_Body.AssignBody(const_cast<Body*>(other.m_Body.Get()));
  }

  // n = 0: the whole text.
  void Assign(const T* text, std::size_t n = 0) {
    if (n == 0) n = StrLen(text);
    if (text == nullptr) n = 0;
    Body* body = Isolate(n);
    if (body != nullptr) body->Assign(text, n);
  }

  void AssignIfDifferent(const T* text) {
    if (*this == text) return;
    Assign(text, 0);
  }

  TBasicString& Append(const T* text, std::size_t n = 0) {
    if (text == nullptr) return *this;
    if (n == 0) n = StrLen(text);
    if (n == 0) return *this;
    if (IsInsideOwnBuffer(text)) {
      // Growing the buffer would free the text: append from a copy.
      TBasicString copy(text, n, m_ConsumerId, m_PoolId);
      return Append(copy.GetText(), copy.GetLength());
    }
    Body* body = Isolate(static_cast<std::size_t>(GetLength()) + n);
    if (body != nullptr) body->Append(text, n);
    return *this;
  }
  TBasicString& Append(const TBasicString& other) {
    // Copy the other's text first when it is this very body.
    TBasicString keep(other);
    return Append(keep.GetText(), keep.GetLength());
  }
  TBasicString& Append(T ch) { return AppendFill(ch, 1); }

  TBasicString& AppendFill(T ch, std::size_t count) {
    if (count == 0) return *this;
    Body* body = Isolate(static_cast<std::size_t>(GetLength()) + count);
    if (body != nullptr) body->AppendFill(ch, count);
    return *this;
  }

  void SetLength(std::size_t n, T fill = T(' ')) {
    Body* body = Isolate(0);
    if (body != nullptr) body->SetLength(n, fill);
  }

  // result receives the text after the last separator (the whole text when
  // there is none); with truncate this string keeps the part before it (and
  // becomes empty when there is no separator).
  void SplitAtLast(TBasicString& result, const T* separator, bool truncate) {
    T sep = separator != nullptr ? separator[0] : T(0);
    const T* text = GetText();
    std::size_t length = GetLength();
    std::size_t pos = length;
    bool found = false;
    while (pos > 0) {
      --pos;
      if (text[pos] == sep) {
        found = true;
        break;
      }
    }
    TBasicString tail(found ? text + pos + 1 : text, 0, 0, 0);
    result.AssignShared(tail, false);
    result.m_ConsumerId = 0;
    result.m_PoolId = 0;
    if (truncate) SetLength(found ? pos : 0);
  }

  friend TBasicString operator+(const TBasicString& s, const T* text) {
    std::size_t extra = StrLen(text);
    TBasicString temp(static_cast<std::size_t>(s.GetLength()) + extra, s.m_ConsumerId, s.m_PoolId);
    temp.Append(s.GetText(), s.GetLength());
    temp.Append(text, extra);
    return TBasicString(temp);
  }

  // Makes the body private with room for n characters and answers it.
  Body* Isolate(std::size_t n) {
    Body* old = m_Body.Get();
    if (old == nullptr) {
      Body* body = new (m_ConsumerId, m_PoolId) Body(static_cast<const T*>(nullptr), n, m_ConsumerId, m_PoolId);
      m_Body.AssignBody(body);
      if (body == nullptr) ReportFunctionLine(1, Body::IsolateName(), 677);
      return m_Body.Get();
    }
    if (m_Body.KeepIfUnique()) {
      old->Reserve(n);
      return old;
    }
    Body* body = new (m_ConsumerId, m_PoolId) Body(*old, n, m_ConsumerId, m_PoolId);
    m_Body.AssignBody(body);
    if (body == nullptr) ReportFunctionLine(1, Body::IsolateName(), 677);
    return m_Body.Get();
  }

 private:
  bool IsInsideOwnBuffer(const T* text) const {
    const Body* body = m_Body.Get();
    if (body == nullptr || body->GetBuffer() == nullptr) return false;
    auto at = reinterpret_cast<std::uintptr_t>(text);
    auto begin = reinterpret_cast<std::uintptr_t>(body->GetBuffer());
    return at >= begin && at <= begin + sizeof(T) * body->GetCapacity();
  }

  static const char* CtorName() {
    return TCharName<T>::kName[0] == 'c' ? "General::TBasicString<char>::TBasicString"
                                         : "General::TBasicString<wchar_t>::TBasicString";
  }

  TPointer<Body> m_Body;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

using CString = TBasicString<char>;
using CWString = TBasicString<char16_t>;

// Copy of a log text under consumer LOG (143) and pool Common_C (1).
CString CopyLogText(const CString& other);

}  // namespace General
