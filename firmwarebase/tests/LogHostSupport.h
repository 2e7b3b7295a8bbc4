// Log hosts for the tests: descriptors with scratch files, waits for the log task.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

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
inline Wire::SValueContainer Value(uint32_t v, uint8_t reason = Wire::kReasonDchg, uint8_t aux2 = 0) {
  Wire::SValueContainer c;
  c.type = 12;
  c.key = 77;
  c.value.resize(4);
  std::memcpy(c.value.data(), &v, 4);
  c.reason = reason;
  c.auxByte2 = aux2;
  c.path = {0x01, 0x02, 0x03};
  return c;
}

inline uint32_t ValueOf(const FirmwareBase::CLogEntry& e) {
  Wire::SValueContainer c;
  if (c.Decode(e.GetBody(), e.GetBodySize()) == 0 || c.value.size() < 4) return 0xFFFFFFFFu;
  uint32_t v;
  std::memcpy(&v, c.value.data(), 4);
  return v;
}

}  // namespace LogTest
