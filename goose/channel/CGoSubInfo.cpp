#include "CGoSubInfo.h"

#include "CallError.h"
#include "MemMgmt.h"

namespace MMS::Goose {

CGoSubInfoMember::CGoSubInfoMember(const SGoObjectAddress& address, std::uint32_t doName, std::uint32_t daName,
                                   std::uint32_t valueSize, const std::uint8_t* value)
    : m_Address(address), m_DoName(doName), m_DaName(daName), m_ValueSize(valueSize), m_Source(value) {}

CGoSubInfo::CGoSubInfo() : m_Inputs(0, 20, MemConsumer::ZB420_GOOSE, MemPool::Common_C) {}

CGoSubInfo::~CGoSubInfo() {
  for (std::uint32_t i = 0; i < m_Inputs.GetCount(); ++i) delete *m_Inputs.Get(i);
}

CGoSubInfoMember* CGoSubInfo::AddInput(const SGoObjectAddress& address, std::uint32_t doName, std::uint32_t daName,
                                       std::uint32_t valueSize, const std::uint8_t* value) {
  if (IsFinished()) return nullptr;
  auto* input = new (MemConsumer::ZB420_GOOSE, MemPool::Common_C) CGoSubInfoMember(address, doName, daName, valueSize, value);
  if (input == nullptr) return nullptr;
  if (!m_Inputs.Add(input)) {
    delete input;
    return nullptr;
  }
  return input;
}

CGoSubInfoMember* CGoSubInfo::GetInput(std::uint32_t index) const {
  return index < m_Inputs.GetCount() ? *m_Inputs.Get(index) : nullptr;
}

int CGoSubInfo::Finish() {
  if (IsFinished()) return -1;
  std::size_t valueBytes = 0;
  for (std::uint32_t i = 0; i < m_Inputs.GetCount(); ++i) valueBytes += (*m_Inputs.Get(i))->m_ValueSize;
  const std::size_t size = FrameSizeFor(m_Inputs.GetCount(), valueBytes);
  if (size > kGoMaxSentFrame) {
    CallError(kErrTooLarge, 0, 100, "GOOSE: the subscription data block of %u inputs needs %lu bytes, more than %lu",
              m_Inputs.GetCount(), static_cast<unsigned long>(size), static_cast<unsigned long>(kGoMaxSentFrame));
    return kErrTooLarge;
  }
  auto* frame = new (MemConsumer::ZB420_GOOSE, MemPool::NoDelete_C) std::uint8_t[size];
  if (frame == nullptr) return -1;
  std::memset(frame, 0, size);
  std::uint8_t* p = frame + kGoChannelHeaderRoom;
  PutLe32(p, m_Inputs.GetCount());
  PutLe32(p + 4, 0);
  PutLe32(p + 8, m_Handle);
  p += kHeadSize;
  for (std::uint32_t i = 0; i < m_Inputs.GetCount(); ++i) {
    CGoSubInfoMember& input = **m_Inputs.Get(i);
    std::memcpy(p, input.m_Address.bytes, kGoObjectAddressSize);
    PutLe32(p + 16, input.m_DoName);
    PutLe32(p + 20, input.m_DaName);
    PutLe32(p + 24, input.m_ValueSize);
    p[28] = 0;
    input.m_Place = p;
    p += CGoSubInfoMember::kHeadSize + input.m_ValueSize;
  }
  m_Frame = frame;
  m_FrameSize = static_cast<std::uint32_t>(size);
  return 0;
}

void CGoSubInfo::SetHandle(std::uint32_t handle) {
  m_Handle = handle;
  if (m_Frame != nullptr) PutLe32(m_Frame + kGoChannelHeaderRoom + 8, handle);
}

void CGoSubInfo::CopyValues() {
  for (std::uint32_t i = 0; i < m_Inputs.GetCount(); ++i) {
    const CGoSubInfoMember& input = **m_Inputs.Get(i);
    if (input.m_Place != nullptr && input.m_Source != nullptr && input.m_ValueSize > 0) {
      std::memcpy(input.m_Place + CGoSubInfoMember::kHeadSize, input.m_Source, input.m_ValueSize);
    }
  }
}

void CGoSubInfo::Seal(std::uint32_t sequence) {
  if (m_Frame == nullptr) return;
  std::uint8_t* payload = m_Frame + kGoChannelHeaderRoom;
  PutLe32(payload + 4, sequence);
  GoChannelSeal(payload, m_FrameSize - kGoChannelHeaderRoom - 4);
}

}  // namespace MMS::Goose
