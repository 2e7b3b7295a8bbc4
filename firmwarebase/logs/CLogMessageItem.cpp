#include "CLogMessageItem.h"

#include <cstdio>
#include <cstring>

#include "CLogOs.h"

namespace FirmwareBase::ApplicationFramework::Log {

CTextMessageItem::CTextMessageItem(uint8_t logNumber, uint32_t messageId, const char* format, va_list args)
    : m_Type(TypeWord(logNumber, messageId)), m_Format(format) {
  va_copy(m_Args, args);
}

CTextMessageItem::~CTextMessageItem() { va_end(m_Args); }

size_t CTextMessageItem::Dump(uint8_t* buffer, size_t length) {
  if (buffer == nullptr || m_Format == nullptr || length == 0) {
    Os::ReportError(2708, 0, 100, nullptr);
    return 0;
  }
  if (Os::DebugEnabled(1)) {
    Os::ConsolePrintf("%p->CSystemLog::CLogMessageItem::Dump(%p,%u,%u);m_pArguments:%p\r\n",
                      static_cast<void*>(this), static_cast<void*>(buffer), static_cast<unsigned>(length),
                      static_cast<unsigned>(m_Type), static_cast<void*>(&m_Args));
  }
  // Formats into one byte more than the body so that a body of `length`
  // characters can be kept whole; the end mark is not stored.
  char text[CLogEntry::kBufferSize + 1];
  size_t room = length < CLogEntry::kBufferSize ? length : CLogEntry::kBufferSize;
  va_list args;
  va_copy(args, m_Args);
  int n = vsnprintf(text, room + 1, m_Format, args);
  va_end(args);
  if (n < 0) {
    Os::ReportError(2708, 0, 100, nullptr);
    return 0;
  }
  size_t stored = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
  std::memcpy(buffer, text, stored);
  if (Os::DebugEnabled(1)) {
    Os::ConsolePrintf("%p->CSystemLog::CLogMessageItem::Dump()length nach vsnprintf=%u\r\n",
                      static_cast<void*>(this), static_cast<unsigned>(stored));
  }
  return stored;
}

size_t CValueMessageItem::Dump(uint8_t* buffer, size_t length) {
  if (buffer == nullptr || m_Bytes.size() > length) return 0;
  std::memcpy(buffer, m_Bytes.data(), m_Bytes.size());
  return m_Bytes.size();
}

bool BuildEntry(CLogMessageItem& item, uint32_t maxEntrySize, CLogEntry& entry) {
  entry.SetSize(static_cast<uint16_t>(CLogEntry::kHeaderSize));
  entry.SetType(item.GetType());
  entry.SetTimeStamp(Os::NowUtc());
  entry.SetEntryId(0);
  if (maxEntrySize <= CLogEntry::kHeaderSize) {
    std::memset(entry.GetBody(), 0, 4);
    Os::ReportError(2703, 0, 100, nullptr);
    return false;
  }
  size_t room = maxEntrySize - CLogEntry::kHeaderSize;
  if (room > CLogEntry::kBufferSize - CLogEntry::kHeaderSize) room = CLogEntry::kBufferSize - CLogEntry::kHeaderSize;
  size_t body = item.Dump(entry.GetBody(), room);
  if (item.GetType() == 0 && body == 0) return false;
  entry.SetSize(static_cast<uint16_t>(CLogEntry::kHeaderSize + body));
  return true;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
