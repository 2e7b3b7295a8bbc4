#include "LogValueContainer.h"

#include <cstring>

namespace FirmwareBase::ApplicationFramework::Log::Wire {

namespace {
constexpr size_t kMaxPathBlock = 32;

size_t Align4(size_t v) { return (v + 3u) & ~size_t{3}; }

// Bounded little-endian reader.
class CCursor {
 public:
  CCursor(const uint8_t* data, size_t length) : m_Data(data), m_Length(length) {}
  bool Skip(size_t n) {
    if (n > m_Length - m_Pos) return m_Ok = false;
    m_Pos += n;
    return true;
  }
  template <typename T>
  T Get() {
    T v{};
    if (sizeof(T) > m_Length - m_Pos) {
      m_Ok = false;
      return v;
    }
    std::memcpy(&v, m_Data + m_Pos, sizeof(T));
    m_Pos += sizeof(T);
    return v;
  }
  const uint8_t* Here() const { return m_Data + m_Pos; }
  size_t Left() const { return m_Length - m_Pos; }
  size_t Pos() const { return m_Pos; }
  bool Ok() const { return m_Ok; }

 private:
  const uint8_t* m_Data;
  size_t m_Length;
  size_t m_Pos = 0;
  bool m_Ok = true;
};

template <typename T>
void Put(std::vector<uint8_t>& out, T v) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}
}  // namespace

size_t SValueContainer::WireSize() const {
  return 39 + Align4(path.size() + 4) + Align4(value.size()) + 4 * elements.size();
}

bool SValueContainer::Encode(std::vector<uint8_t>& out) const {
  size_t pathBlock = Align4(path.size() + 4);
  if (pathBlock > kMaxPathBlock || elements.size() > 255) return false;
  Put<uint32_t>(out, static_cast<uint32_t>(pathBlock));
  Put<uint32_t>(out, static_cast<uint32_t>(path.size()));
  out.insert(out.end(), path.begin(), path.end());
  out.insert(out.end(), pathBlock - 4 - path.size(), 0);
  size_t valueSize = Align4(value.size());
  Put<uint32_t>(out, key);
  Put<uint32_t>(out, type);
  Put<uint32_t>(out, enumTypeId);
  Put<uint32_t>(out, fc);
  Put<uint32_t>(out, static_cast<uint32_t>(valueSize));
  Put<uint16_t>(out, auxWord1);
  Put<uint16_t>(out, auxWord2);
  Put<uint8_t>(out, reason);
  Put<uint8_t>(out, auxByte1);
  Put<uint8_t>(out, static_cast<uint8_t>(elements.size()));
  Put<uint8_t>(out, auxByte2);
  Put<uint8_t>(out, auxFlags);
  Put<uint32_t>(out, auxLong);
  Put<uint16_t>(out, auxShort);
  out.insert(out.end(), value.begin(), value.end());
  out.insert(out.end(), valueSize - value.size(), 0);
  for (const auto& e : elements) {
    Put<uint16_t>(out, e.first);
    Put<uint16_t>(out, e.second);
  }
  return true;
}

size_t SValueContainer::Decode(const uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  CCursor c(data, length);
  uint32_t pathBlock = c.Get<uint32_t>();
  if (!c.Ok() || pathBlock < 4 || pathBlock > kMaxPathBlock || pathBlock % 4 != 0) return 0;
  uint32_t pathLength = c.Get<uint32_t>();
  if (!c.Ok() || pathLength > pathBlock - 4) return 0;
  path.assign(c.Here(), c.Here() + pathLength);
  if (!c.Skip(pathBlock - 4)) return 0;
  key = c.Get<uint32_t>();
  type = c.Get<uint32_t>();
  enumTypeId = c.Get<uint32_t>();
  fc = c.Get<uint32_t>();
  uint32_t valueSize = c.Get<uint32_t>();
  auxWord1 = c.Get<uint16_t>();
  auxWord2 = c.Get<uint16_t>();
  reason = c.Get<uint8_t>();
  auxByte1 = c.Get<uint8_t>();
  uint8_t count = c.Get<uint8_t>();
  auxByte2 = c.Get<uint8_t>();
  auxFlags = c.Get<uint8_t>();
  auxLong = c.Get<uint32_t>();
  auxShort = c.Get<uint16_t>();
  if (!c.Ok() || valueSize > c.Left()) return 0;
  value.assign(c.Here(), c.Here() + valueSize);
  c.Skip(valueSize);
  if (static_cast<size_t>(count) * 4 > c.Left()) return 0;
  elements.clear();
  for (uint8_t i = 0; i < count; ++i) {
    uint16_t a = c.Get<uint16_t>();
    uint16_t b = c.Get<uint16_t>();
    elements.emplace_back(a, b);
  }
  return c.Ok() ? c.Pos() : 0;
}

bool SValueContainer::GetTime(uint64_t& time) const {
  if ((type != kTypeTimestamp && type != kTypeEntryTime) || value.size() < 8) return false;
  std::memcpy(&time, value.data(), sizeof time);
  return true;
}

void PeekContainerFlags(const uint8_t* data, size_t length, uint8_t& reason, uint8_t& auxByte2) {
  reason = 0;
  auxByte2 = 0;
  if (data == nullptr || length < 4) return;
  uint32_t pathBlock;
  std::memcpy(&pathBlock, data, sizeof pathBlock);
  if (pathBlock > kMaxPathBlock) return;
  size_t at = 4 + pathBlock + 24;
  if (at + 4 > length) return;
  reason = data[at];
  auxByte2 = data[at + 3];
}

}  // namespace FirmwareBase::ApplicationFramework::Log::Wire
