#include "CNamedBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace FirmwareBase::ApplicationFramework::Log {

CNamedBuffer::CNamedBuffer(const SBufferRecord& record) : m_NameId(record.nameId), m_Kind(record.kind) {
  CBufferManager::GetInstance().Add(this);
  m_Status = Allocate(record.size);
}

CNamedBuffer::CNamedBuffer(const CNamedBuffer& other) : m_NameId(other.m_NameId), m_Kind(other.m_Kind) {
  CBufferManager::GetInstance().Add(this);
  if (other.m_Size == 0) return;
  if (Allocate(other.m_Size) != kStatusOk) {
    Os::ReportError(2715, 0, 100, nullptr);
    return;
  }
  std::memcpy(m_Block.get(), other.m_Block.get(), m_Size);
}

CNamedBuffer::~CNamedBuffer() { CBufferManager::GetInstance().Forget(this); }

TStatus CNamedBuffer::Allocate(uint32_t size) {
  m_Block.reset();
  m_Size = 0;
  if (size == 0) return kStatusZeroSize;
  m_Block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 8]);
  if (!m_Block) return kStatusNoResource;
  std::memset(m_Block.get(), 0, static_cast<size_t>(size) + 8);
  m_Size = size;
  return kStatusOk;
}

CBufferManager& CBufferManager::GetInstance() {
  static CBufferManager* s_instance = new CBufferManager;
  return *s_instance;
}

TStatus CBufferManager::Create(CNamedBuffer** out, const SBufferRecord& record) {
  if (out == nullptr) return kStatusNoFile;
  *out = nullptr;
  if (record.kind > 2) return kStatusNoResource;
  auto* buffer = new (std::nothrow) CNamedBuffer(record);
  if (buffer == nullptr) return kStatusNoResource;
  if (buffer->GetStatus() != kStatusOk) {
    delete buffer;
    return kStatusNoResource;
  }
  *out = buffer;
  return kStatusOk;
}

TStatus CBufferManager::Remove(CNamedBuffer* buffer) {
  if (!IsRegistered(buffer)) return kStatusNotRegistered;
  delete buffer;
  return kStatusOk;
}

void CBufferManager::Add(CNamedBuffer* buffer) {
  Os::CScopedLock guard(m_Lock);
  m_Buffers.push_back(buffer);
}

void CBufferManager::Forget(CNamedBuffer* buffer) {
  Os::CScopedLock guard(m_Lock);
  m_Buffers.remove(buffer);
}

bool CBufferManager::IsRegistered(const CNamedBuffer* buffer) {
  Os::CScopedLock guard(m_Lock);
  return std::find(m_Buffers.begin(), m_Buffers.end(), buffer) != m_Buffers.end();
}

}  // namespace FirmwareBase::ApplicationFramework::Log
