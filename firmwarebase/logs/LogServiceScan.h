// The scans behind the IEC 61850 log services, shared by a log's own store
// and its fault-log files.
#pragma once

#include <cstdint>

#include "CLogStore.h"
#include "LogAcsi.h"

namespace FirmwareBase::ApplicationFramework::Log {

// Which entries one calling session may see. Built per service call, so the
// verdict always belongs to the caller; it keeps the last verdict per aux
// byte 2 for the walk.
class CEntryVisibility {
 public:
  explicit CEntryVisibility(uint32_t sessionId);
  bool IsVisible(uint8_t reason, uint8_t auxByte2);
  bool IsVisible(const CLogEntry& entry);

 private:
  uint32_t m_Session;
  uint32_t m_Attribute = 0;
  bool m_Known = true;
  bool m_HaveCache = false;
  uint8_t m_CachedAux = 0;
  bool m_CachedVerdict = true;
};

// The entry's value: the body's container for type 0, a text container
// (type 43) for a text entry. False when a type-0 body is not a container.
bool EntryValue(const CLogEntry& entry, std::unique_ptr<FirmwareBase::IDTT_Container>& value);

// QueryLogByTime (byTime) or QueryLogAfter over a store.
TStatus ScanQuery(CLogStore* store, Acsi::CAcsiBaseData& call, bool byTime, uint64_t start, uint64_t stop,
                  uint32_t afterId);
// GetLogStatusValues; `missing` is the status without a store.
TStatus ScanStatusValues(CLogStore* store, Acsi::CAcsiBaseData& call, TStatus missing, bool useIndex);
// The log statistic.
TStatus ScanStatistic(CLogStore* store, Acsi::CAcsiBaseData& call, TStatus missing, bool useIndex);

}  // namespace FirmwareBase::ApplicationFramework::Log
