#include "CDTT_Values.h"

namespace FirmwareBase {

int CDTT_ObjRefValue::Set(const Orvanta::Korvelan::Scl::tBinDataVarLength& path) {
  if (path.GetBuffer() == nullptr || path.GetLength() + 4 > kSize) return -1;
  std::memset(m_Bytes, 0, kSize);
  std::memcpy(m_Bytes, path.GetBuffer(), path.GetLength() + 4);
  return 0;
}

int CDTT_ObjRefValue::Get(Orvanta::Korvelan::Scl::tBinDataVarLength& path) const {
  std::uint32_t length = 0;
  std::memcpy(&length, m_Bytes, 4);
  // A stored length that does not fit the 32 bytes is not taken.
  if (length + 4 > kSize) return -1;
  return path.Set(length, m_Bytes + 4) ? 0 : -1;
}

int CDTT_ObjRefValue::SetRaw(const std::uint8_t* bytes) {
  if (bytes == nullptr) return -1;
  std::memcpy(m_Bytes, bytes, kSize);
  return 0;
}

}  // namespace FirmwareBase
