#pragma once

#include <cstdint>

#include "ISelectable.h"

namespace General {

// Waits on read and write sets of 2048 descriptors with a time-out
// (milliseconds, -1 for ever). Wait overwrites the sets with the ready
// descriptors, so callers add theirs again before each Wait.
class CSelector {
 public:
  explicit CSelector(int timeoutMs = -1);
  virtual ~CSelector() = default;
  // True when a descriptor is ready (or the wait was interrupted).
  virtual bool Wait();

  void Clear();
  void AddRead(const ISelectable& object);
  void AddWrite(const ISelectable& object);
  void RemoveRead(const ISelectable& object);
  void RemoveWrite(const ISelectable& object);
  bool IsReadable(const ISelectable& object) const;
  bool IsWritable(const ISelectable& object) const;
  void AddReadDescriptor(int fd);
  bool IsReadableDescriptor(int fd) const;
  std::int32_t GetTimeoutSeconds() const { return m_Seconds; }
  std::int32_t GetTimeoutMicroseconds() const { return m_Microseconds; }

 protected:
  std::uint32_t m_Read[2048 / 32];
  std::uint32_t m_Write[2048 / 32];
  std::int32_t m_Seconds;
  std::int32_t m_Microseconds;
};

}  // namespace General
