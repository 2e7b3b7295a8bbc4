// Heap buffers registered by name (the ring memory of the log pipes), and
// their registry ("BufferManager").
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "CLogOs.h"
#include "LogStatus.h"

namespace FirmwareBase::ApplicationFramework::Log {

// Buffer record: name string id, size, kind (0, 1 or 2).
struct SBufferRecord {
  uint32_t nameId = 0;
  uint32_t size = 0;
  uint32_t kind = 0;
};

class CNamedBuffer {
 public:
  // Registers with the buffer manager; allocates the block (see Allocate).
  explicit CNamedBuffer(const SBufferRecord& record);
  CNamedBuffer(const CNamedBuffer& other);
  CNamedBuffer& operator=(const CNamedBuffer&) = delete;
  virtual ~CNamedBuffer();

  // Frees the old block and allocates size + 8 bytes (zeroed): 0, 0x1070000
  // for size 0, 0x1040000 when no memory is left.
  TStatus Allocate(uint32_t size);
  uint8_t* GetData() { return m_Block.get(); }
  uint32_t GetSize() const { return m_Size; }
  uint32_t GetNameId() const { return m_NameId; }
  uint32_t GetKind() const { return m_Kind; }
  TStatus GetStatus() const { return m_Status; }

 private:
  uint32_t m_NameId;
  uint32_t m_Size = 0;
  uint32_t m_Kind;
  TStatus m_Status = kStatusOk;
  std::unique_ptr<uint8_t[]> m_Block;
};

class CBufferManager {
 public:
  static CBufferManager& GetInstance();
  // 0; 0x1000000 for a null `out`; 0x1040000 when it could not be made
  // (unknown kind, no memory).
  TStatus Create(CNamedBuffer** out, const SBufferRecord& record);
  // 0; 0x1090000 when not registered. Deletes the buffer.
  TStatus Remove(CNamedBuffer* buffer);

  void Add(CNamedBuffer* buffer);
  void Forget(CNamedBuffer* buffer);
  bool IsRegistered(const CNamedBuffer* buffer);

 private:
  Os::CLock m_Lock;
  std::list<CNamedBuffer*> m_Buffers;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
