// In-memory ring of the newest entries' ids, times and flags of one store;
// answers the log statistic and entry counts without reading the file.
// Not locked itself: the store that owns it holds its mutex.
#pragma once

#include <cstdint>
#include <vector>

namespace FirmwareBase::ApplicationFramework::Log {

struct SIndexRecord {
  uint32_t entryId = 0;
  uint64_t time = 0;
  uint8_t reason = 0;
  uint8_t auxByte2 = 0;
};

class CLogEntryIndex {
 public:
  static constexpr uint32_t kMaxCapacity = 2000;

  explicit CLogEntryIndex(uint32_t capacity = kMaxCapacity);

  // Capacity 1 to 2000; other values are refused (false). Empties the index.
  bool SetCapacity(uint32_t capacity);
  uint32_t GetCapacity() const { return m_Capacity; }

  // Adds a record; answers true when the oldest record was dropped for it.
  bool Add(const SIndexRecord& record);
  uint32_t Count() const;
  // Record i counted from the oldest; null past the count.
  const SIndexRecord* Get(uint32_t i) const;
  // Drops the n oldest records (ignored when n exceeds the capacity).
  void Drop(uint32_t n);
  void Clear();

 private:
  std::vector<SIndexRecord> m_Records;
  uint32_t m_Capacity;
  uint32_t m_Write = 0;
  uint32_t m_Read = 0;
  bool m_Empty = true;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
