// Streams::CStreamString: a serialisable text; wire form: 2-byte length in the
// machine's byte order, then the bytes without terminator. Texts longer than
// 65,535 bytes are cut to 65,535 and reported.
#pragma once

#include <cstdint>

#include "StreamInterfaces.h"

namespace Streams {

class CStreamString : public ISerializable {
 public:
  CStreamString(std::uint8_t consumerId, std::uint8_t poolId);
  CStreamString(const char* text, std::uint8_t consumerId, std::uint8_t poolId);
  CStreamString(const CStreamString& other);
  CStreamString& operator=(const CStreamString& other);
  ~CStreamString() override;

  void SetString(const char* text);
  const char* GetBuffer() const { return m_Text; }
  std::uint16_t GetLength() const { return m_Length; }

  std::uint32_t GetStreamSize() const override { return m_Length + 2u; }
  bool Deserialize(CStreamReader& reader) override;
  bool Serialize(CStreamWriter& writer) const override;

 private:
  void SetText(const char* text, std::size_t length);

  char* m_Text;
  std::uint16_t m_Length;
  std::uint8_t m_ConsumerId;
  std::uint8_t m_PoolId;
};

}  // namespace Streams
