#include "CSelector.h"

#include <cerrno>
#include <cstring>

#include "CallError.h"
#include "Select.h"
#include "Slots.h"

namespace General {

CSelector::CSelector(int timeoutMs) : m_Read{}, m_Write{} {
  if (timeoutMs == -1) {
    m_Seconds = -1;
    m_Microseconds = 0;
  } else {
    m_Seconds = timeoutMs / 1000;
    m_Microseconds = timeoutMs % 1000 * 1000;
  }
}

void CSelector::Clear() {
  std::memset(m_Read, 0, sizeof(m_Read));
  std::memset(m_Write, 0, sizeof(m_Write));
}

namespace {
void SetBit(std::uint32_t* set, int fd, bool on) {
  if (fd < 0 || fd >= 2048) return;
  if (on) {
    set[fd / 32] |= 1u << (fd % 32);
  } else {
    set[fd / 32] &= ~(1u << (fd % 32));
  }
}
bool GetBit(const std::uint32_t* set, int fd) { return fd >= 0 && fd < 2048 && (set[fd / 32] & (1u << (fd % 32))) != 0; }
}  // namespace

void CSelector::AddRead(const ISelectable& o) { SetBit(m_Read, o.GetDescriptor(), true); }
void CSelector::AddWrite(const ISelectable& o) { SetBit(m_Write, o.GetDescriptor(), true); }
void CSelector::RemoveRead(const ISelectable& o) { SetBit(m_Read, o.GetDescriptor(), false); }
void CSelector::RemoveWrite(const ISelectable& o) { SetBit(m_Write, o.GetDescriptor(), false); }
bool CSelector::IsReadable(const ISelectable& o) const { return GetBit(m_Read, o.GetDescriptor()); }
bool CSelector::IsWritable(const ISelectable& o) const { return GetBit(m_Write, o.GetDescriptor()); }
void CSelector::AddReadDescriptor(int fd) { SetBit(m_Read, fd, true); }
bool CSelector::IsReadableDescriptor(int fd) const { return GetBit(m_Read, fd); }

bool CSelector::Wait() {
  Platform::fd_set readSet;
  Platform::fd_set writeSet;
  std::memcpy(readSet.bits, m_Read, sizeof(m_Read));
  std::memcpy(writeSet.bits, m_Write, sizeof(m_Write));
  Platform::timeval tv{m_Seconds, m_Microseconds};
  int n = Platform::select(2048, &readSet, &writeSet, nullptr, m_Seconds == -1 ? nullptr : &tv);
  std::memcpy(m_Read, readSet.bits, sizeof(m_Read));
  std::memcpy(m_Write, writeSet.bits, sizeof(m_Write));
  if (n >= 1) return true;
  if (n == 0) return false;
  int e = Platform::errnoGet();
  if (e == EINTR) return true;
  CallError(3160, 0, 100, "errno=%d", e);
  return false;
}

}  // namespace General
