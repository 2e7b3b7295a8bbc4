#include "CStreamString.h"

#include <cstring>

#include "CallError.h"
#include "MemMgmt.h"

namespace Streams {

CStreamString::CStreamString(std::uint8_t consumerId, std::uint8_t poolId)
    : m_Text(nullptr), m_Length(0), m_ConsumerId(consumerId), m_PoolId(poolId) {}

CStreamString::CStreamString(const char* text, std::uint8_t consumerId, std::uint8_t poolId)
    : CStreamString(consumerId, poolId) {
  SetString(text);
}

CStreamString::CStreamString(const CStreamString& other) : CStreamString(other.m_ConsumerId, other.m_PoolId) {
  SetText(other.m_Text, other.m_Length);
}

CStreamString& CStreamString::operator=(const CStreamString& other) {
  if (this != &other) SetText(other.m_Text, other.m_Length);
  return *this;
}

CStreamString::~CStreamString() { SetString(nullptr); }

void CStreamString::SetString(const char* text) { SetText(text, text != nullptr ? std::strlen(text) : 0); }

void CStreamString::SetText(const char* text, std::size_t length) {
  delete[] m_Text;
  m_Text = nullptr;
  m_Length = 0;
  if (text == nullptr) return;
  if (length > 0xFFFF) {
    CallError(0, 0, 100, "Streams::CStreamString: text of %zu bytes cut to 65535", length);
    length = 0xFFFF;
  }
  char* copy = new (m_ConsumerId, m_PoolId) char[length + 1];
  if (copy == nullptr) return;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  m_Text = copy;
  m_Length = static_cast<std::uint16_t>(length);
}

bool CStreamString::Serialize(CStreamWriter& writer) const {
  if (Write16(writer, m_Length) && m_Length != 0) return writer.WriteBytes(m_Text, m_Length);
  return writer.Succeeded();
}

bool CStreamString::Deserialize(CStreamReader& reader) {
  SetString(nullptr);
  std::uint16_t length = 0;
  if (Read16(reader, length) && length != 0) {
    char* text = new (m_ConsumerId, m_PoolId) char[length + 1u];
    if (text == nullptr) return false;
    text[length] = 0;
    if (!reader.ReadBytes(text, length)) {
      delete[] text;
      return false;
    }
    m_Text = text;
    m_Length = length;
    return true;
  }
  return reader.Succeeded();
}

}  // namespace Streams
