#include "CDTT_ValueContainer.h"

#include <cstring>
#include <new>

#include "CallError.h"
#include "DttRecords.h"
#include "MemMgmt.h"

namespace FirmwareBase {

using Orvanta::Korvelan::Scl::tBinDataVarLength;

namespace {

constexpr int kConsumer = MemConsumer::COM_ACSI72;  // 145
constexpr int kPool = MemPool::FixedBlock_C;
constexpr std::uint32_t kWireHeader = 39;

constexpr std::uint32_t Align4(std::uint32_t n) { return (n + 3u) & ~3u; }
constexpr std::size_t kObjectArea = (sizeof(CDTT_ValueContainer) + 7u) & ~std::size_t{7};

// Bounded little-endian reader of a serialised container.
class CReader {
 public:
  CReader(const std::uint8_t* data, std::size_t length, std::size_t at) : m_Data(data), m_Length(length), m_At(at) {}
  template <typename T>
  bool Get(T& v) {
    if (m_At > m_Length || m_Length - m_At < sizeof(T)) return false;
    std::memcpy(&v, m_Data + m_At, sizeof(T));
    m_At += sizeof(T);
    return true;
  }
  const std::uint8_t* Take(std::size_t n) {
    if (m_At > m_Length || m_Length - m_At < n) return nullptr;
    const std::uint8_t* p = m_Data + m_At;
    m_At += n;
    return p;
  }
  std::size_t At() const { return m_At; }

 private:
  const std::uint8_t* m_Data;
  std::size_t m_Length;
  std::size_t m_At;
};

template <typename T>
void Put(std::uint8_t*& p, T v) {
  std::memcpy(p, &v, sizeof(T));
  p += sizeof(T);
}

}  // namespace

void CDTT_ValueContainer::operator delete(void* p) { ::operator delete(p); }

int CDTT_ValueContainer::GetPath(tBinDataVarLength& path) const {
  const std::uint32_t length = DttBytes::U32(m_PathBlock);
  if (length == 0) {
    path.Clear();
    return 0;
  }
  return path.Set(length, m_PathBlock + 4) ? 0 : -1;
}

int CDTT_ValueContainer::GetElementWords(int index, std::uint16_t words[2]) const {
  if (index < 0 || index >= m_Header.m_ElementCount || words == nullptr) return -1;
  std::memcpy(words, m_Elements + 4 * index, 4);
  return 0;
}

int CDTT_ValueContainer::SetElementWords(int index, const std::uint16_t words[2]) {
  if (index < 0 || index >= m_Header.m_ElementCount || words == nullptr) return -1;
  std::memcpy(m_Elements + 4 * index, words, 4);
  return 0;
}

int CDTT_ValueContainer::GetDataPtr(void** data) const {
  if (data == nullptr) return -1;
  *data = m_Value;
  return 0;
}

int CDTT_ValueContainer::GetAuxRecord(SDTT_AuxRecord& record) const {
  record.m_AuxByte2 = m_Header.m_AuxByte2;
  record.m_AuxFlags = m_Header.m_AuxFlags;
  record.m_AuxLong = m_Header.m_AuxLong;
  record.m_AuxShort = m_Header.m_AuxShort;
  return 0;
}

int CDTT_ValueContainer::SetValue(const void* value) {
  if (value == nullptr) return -1;
  if (m_Header.m_ValueSize != 0) std::memcpy(m_Value, value, m_Header.m_ValueSize);
  return 0;
}

int CDTT_ValueContainer::GetBufferSize(std::uint32_t& size) const {
  size = 40 + m_Header.m_ValueSize + 4u * m_Header.m_ElementCount + m_Header.m_PathSize;
  return 0;
}

int CDTT_ValueContainer::WriteToBuffer(std::uint8_t** buffer, int* position) const {
  if (buffer == nullptr || *buffer == nullptr || position == nullptr || *position < 0) return -1;
  const std::uint32_t pathSize = m_Header.m_PathSize;
  if (pathSize > kMaxPathBlock || pathSize < 4) return -1;
  std::uint8_t* p = *buffer + *position;
  Put<std::uint32_t>(p, pathSize);
  std::memcpy(p, m_PathBlock, pathSize);
  p += pathSize;
  Put<std::uint32_t>(p, m_Header.m_Key);
  Put<std::uint32_t>(p, m_Header.m_Type);
  Put<std::uint32_t>(p, m_Header.m_EnumTypeId);
  Put<std::uint32_t>(p, m_Header.m_Fc);
  Put<std::uint32_t>(p, m_Header.m_ValueSize);
  Put<std::uint16_t>(p, m_Header.m_AuxWord1);
  Put<std::uint16_t>(p, m_Header.m_AuxWord2);
  Put<std::uint8_t>(p, m_Header.m_Reason);
  Put<std::uint8_t>(p, m_Header.m_AuxByte1);
  Put<std::uint8_t>(p, m_Header.m_ElementCount);
  Put<std::uint8_t>(p, m_Header.m_AuxByte2);
  Put<std::uint8_t>(p, m_Header.m_AuxFlags);
  Put<std::uint32_t>(p, m_Header.m_AuxLong);
  Put<std::uint16_t>(p, m_Header.m_AuxShort);
  if (m_Header.m_ValueSize != 0) {
    std::memcpy(p, m_Value, m_Header.m_ValueSize);
    p += m_Header.m_ValueSize;
  }
  for (int i = 0; i < m_Header.m_ElementCount; ++i) {
    std::uint16_t words[2];
    if (GetElementWords(i, words) != 0) return -1;
    Put<std::uint16_t>(p, words[0]);
    Put<std::uint16_t>(p, words[1]);
  }
  *position = static_cast<int>(p - *buffer);
  return 0;
}

IDTT_Container* CreateDttContainerFromRef(const SDTT_ContainerHeader& header, const tBinDataVarLength& path) {
  const std::uint32_t pathLength = path.GetBuffer() != nullptr ? path.GetLength() : 0;
  const std::uint32_t valueSize = Align4(header.m_ValueSize);
  if (valueSize > CDTT_ValueContainer::kMaxValueSize || pathLength > 0xFFFF) return nullptr;
  const std::uint32_t elementArea = 4u * header.m_ElementCount;
  const std::uint32_t pathBlock = Align4(pathLength + 4);
  const std::size_t total = kObjectArea + valueSize + elementArea + pathBlock;
  void* memory = ::operator new(total, kConsumer, kPool);
  if (memory == nullptr) {
    CallError(1812, 0, 100, nullptr);
    return nullptr;
  }
  std::memset(memory, 0, total);
  auto* c = new (memory) CDTT_ValueContainer();
  auto* base = static_cast<std::uint8_t*>(memory);
  c->m_Header = header;
  c->m_Header.m_ValueSize = valueSize;
  c->m_Value = base + kObjectArea;
  c->m_Elements = c->m_Value + valueSize;
  c->m_PathBlock = c->m_Elements + elementArea;
  DttBytes::Put32(c->m_PathBlock, pathLength);
  if (pathLength != 0) std::memcpy(c->m_PathBlock + 4, path.GetData(), pathLength);
  c->m_Header.m_PathSize = pathBlock;
  c->m_TotalSize = static_cast<std::uint32_t>(total);
  return c;
}

std::uint32_t GetDttContainerValueSize(std::uint32_t type) {
  switch (type) {
    case DTT_BOOLEAN: case DTT_INT8: case DTT_INT8U: case DTT_DBPOS: case DTT_TCMD: case DTT_CHECK: return 1;
    case DTT_INT16: case DTT_INT16U: case DTT_QUALITY: return 2;
    case DTT_INT24: case DTT_INT24U: case DTT_INT32: case DTT_INT32U: case DTT_FLOAT32: case DTT_ENUM:
    case DTT_FOLDED_ENUM: case DTT_VISSTRING255: case DTT_UNICODE255:
      return 4;
    case DTT_INT64: case DTT_TIMESTAMP: case DTT_ENTRY_TIME: return 8;
    case DTT_OCTET64: case DTT_VISSTRING64: return 66;
    case DTT_VISSTRING129: return 131;
    case DTT_OBJREF: return 32;
    case DTT_TEXT255: return 255;
    default: return 0;
  }
}

IDTT_Container* CreateDttContainerByType(const tBinDataVarLength& path, std::uint32_t type) {
  const std::uint32_t size = GetDttContainerValueSize(type);
  if (size == 0) return nullptr;
  SDTT_ContainerHeader header;
  header.m_Type = type;
  header.m_ValueSize = size;
  return CreateDttContainerFromRef(header, path);
}

IDTT_Container* CreateDttContainer(const tBinDataVarLength& path, std::uint32_t type, const void* value) {
  IDTT_Container* c = CreateDttContainerByType(path, type);
  if (c == nullptr) return nullptr;
  if (value == nullptr) {
    delete c;
    return nullptr;
  }
  std::uint32_t size = 0;
  c->GetSize(size);
  // The caller's value may be shorter than the rounded area: copy what the
  // type holds and keep the rest zero.
  std::uint8_t image[CDTT_ValueContainer::kMaxValueSize] = {};
  if (type == DTT_TEXT255) {
    const char* text = static_cast<const char*>(value);
    std::size_t length = ::strnlen(text, 255);
    image[0] = static_cast<std::uint8_t>(length);
    const std::size_t kept = length < 254 ? length : 254;
    std::memcpy(image + 1, text, kept);
  } else if (type == DTT_QUALITY) {
    const std::uint16_t word = static_cast<const CDTT_Quality*>(value)->GetValue();
    std::memcpy(image, &word, 2);
  } else {
    std::memcpy(image, value, GetDttContainerValueSize(type));
  }
  if (c->SetValue(image) != 0) {
    delete c;
    return nullptr;
  }
  (void)size;
  return c;
}

IDTT_Container* CreateDttContainerFromBuffer(const std::uint8_t* buffer, std::size_t length, int* position) {
  if (buffer == nullptr || position == nullptr || *position < 0) return nullptr;
  CReader r(buffer, length, static_cast<std::size_t>(*position));
  std::uint32_t pathSize = 0;
  if (!r.Get(pathSize) || pathSize > CDTT_ValueContainer::kMaxPathBlock || pathSize < 4 || pathSize % 4 != 0)
    return nullptr;
  const std::uint8_t* block = r.Take(pathSize);
  if (block == nullptr) return nullptr;
  // The length inside the block must fit the block it came in.
  const std::uint32_t pathLength = DttBytes::U32(block);
  if (pathLength > pathSize - 4) return nullptr;
  tBinDataVarLength path;
  if (pathLength != 0 && !path.Set(pathLength, block + 4)) return nullptr;
  SDTT_ContainerHeader h;
  bool ok = r.Get(h.m_Key) && r.Get(h.m_Type) && r.Get(h.m_EnumTypeId) && r.Get(h.m_Fc) && r.Get(h.m_ValueSize) &&
            r.Get(h.m_AuxWord1) && r.Get(h.m_AuxWord2) && r.Get(h.m_Reason) && r.Get(h.m_AuxByte1) &&
            r.Get(h.m_ElementCount) && r.Get(h.m_AuxByte2) && r.Get(h.m_AuxFlags) && r.Get(h.m_AuxLong) &&
            r.Get(h.m_AuxShort);
  if (!ok || h.m_ValueSize > CDTT_ValueContainer::kMaxValueSize) return nullptr;
  const std::uint8_t* value = r.Take(h.m_ValueSize);
  const std::uint8_t* elements = value != nullptr ? r.Take(4u * h.m_ElementCount) : nullptr;
  if (value == nullptr || elements == nullptr) return nullptr;
  IDTT_Container* c = CreateDttContainerFromRef(h, path);
  if (c == nullptr) return nullptr;
  void* data = nullptr;
  c->GetDataPtr(&data);
  if (h.m_ValueSize != 0) std::memcpy(data, value, h.m_ValueSize);
  for (int i = 0; i < h.m_ElementCount; ++i) {
    std::uint16_t words[2];
    std::memcpy(words, elements + 4 * i, 4);
    c->SetElementWords(i, words);
  }
  *position = static_cast<int>(r.At());
  return c;
}

void PeekDttContainerFlags(const std::uint8_t* buffer, std::size_t length, std::uint8_t* reason,
                           std::uint8_t* auxByte2) {
  std::uint8_t r = 0;
  std::uint8_t a = 0;
  if (buffer != nullptr && length >= 4) {
    const std::uint32_t pathSize = DttBytes::U32(buffer);
    const std::size_t at = 4u + pathSize + 24u;
    if (pathSize <= CDTT_ValueContainer::kMaxPathBlock && at + 4 <= length) {
      r = buffer[at];
      a = buffer[at + 3];
    }
  }
  if (reason != nullptr) *reason = r;
  if (auxByte2 != nullptr) *auxByte2 = a;
}

}  // namespace FirmwareBase
