// Log hosts for the tests: descriptors with scratch files, waits for the log task.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "CDTT_ValueContainer.h"
#include "CLogHost.h"
#include "CLogManager.h"
#include "LogStringIds.h"
#include "LogTestSupport.h"

namespace LogTest {

using namespace FirmwareBase::ApplicationFramework::Log;

inline SLogDescriptor Descriptor(uint32_t nameId, const std::string& file, bool hasFile = true,
                                 uint32_t capacity = 20240) {
  SLogDescriptor d;
  d.logNameId = nameId;
  d.file.hasFile = hasFile ? 1 : 0;
  d.file.flags = 2;
  d.file.file.name = file;
  d.file.file.maxSize = capacity;
  d.pipe = SPipeRecord{StringIdOf("Pipe" + std::to_string(nameId)), 512, 100, 0};
  d.task = STaskRecord{StringIdOf("Task" + std::to_string(nameId)), 92, 0, 8192};
  return d;
}

// Waits (bounded) until the log's store holds an entry with id `id`.
inline bool WaitForId(CLogHost& host, uint32_t id, int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (host.GetStore() != nullptr && host.GetStore()->GetLastEntryId() >= id && host.GetPipe().IsEmpty()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

inline std::vector<FirmwareBase::CLogEntry> AllEntries(CLogStore& store) {
  std::vector<FirmwareBase::CLogEntry> out;
  CLogStore::CScan scan(store);
  uint32_t cursor = 0;
  bool more = !store.IsEmpty();
  while (more && out.size() < 200000) {
    FirmwareBase::CLogEntry e;
    more = store.GetNext(e, cursor);
    if (e.GetSize() == 0) break;
    out.push_back(e);
  }
  return out;
}

// A value entry: an INT32U container with reason and aux byte 2.
inline std::unique_ptr<FirmwareBase::IDTT_Container> Value(uint32_t v, uint8_t reason = FirmwareBase::kReasonDchg,
                                                           uint8_t aux2 = 0) {
  FirmwareBase::SDTT_ContainerHeader h;
  h.m_Type = 12;
  h.m_Key = 77;
  h.m_ValueSize = 4;
  h.m_Reason = reason;
  h.m_AuxByte2 = aux2;
  const uint8_t path[3] = {0x01, 0x02, 0x03};
  Orvanta::Korvelan::Scl::tBinDataVarLength compressed;
  compressed.Set(3, path);
  std::unique_ptr<FirmwareBase::IDTT_Container> c(FirmwareBase::CreateDttContainerFromRef(h, compressed));
  c->SetValue(&v);
  return c;
}

// The wire form of a container.
inline void Encode(const std::unique_ptr<FirmwareBase::IDTT_Container>& c, std::vector<uint8_t>& out) {
  uint32_t bound = 0;
  c->GetBufferSize(bound);
  std::vector<uint8_t> bytes(bound);
  uint8_t* buffer = bytes.data();
  int position = 0;
  if (c->WriteToBuffer(&buffer, &position) != 0) return;
  out.insert(out.end(), bytes.begin(), bytes.begin() + position);
}

// The value bytes of a container.
inline const uint8_t* ValueBytes(const std::unique_ptr<FirmwareBase::IDTT_Container>& c) {
  void* data = nullptr;
  if (c == nullptr || c->GetDataPtr(&data) != 0) return nullptr;
  return static_cast<const uint8_t*>(data);
}

inline uint32_t ValueOf(const FirmwareBase::CLogEntry& e) {
  int position = 0;
  std::unique_ptr<FirmwareBase::IDTT_Container> c(
      FirmwareBase::CreateDttContainerFromBuffer(e.GetBody(), e.GetBodySize(), &position));
  uint32_t size = 0;
  if (c == nullptr || c->GetSize(size) != 0 || size < 4) return 0xFFFFFFFFu;
  uint32_t v;
  std::memcpy(&v, ValueBytes(c), 4);
  return v;
}

}  // namespace LogTest
