// Items that become log entries: text messages of the system logs and
// value entries (a serialised value container as the body).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CLogEntry.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogMessageItem {
 public:
  virtual ~CLogMessageItem() = default;
  // The entry type word.
  virtual uint16_t GetType() const = 0;
  // Writes the body into at most `length` bytes; answers the bytes written.
  virtual size_t Dump(uint8_t* buffer, size_t length) = 0;
};

// A formatted text. Type word: (log number << 12) | (1 << 8) | (message id & 0xFF).
class CTextMessageItem : public CLogMessageItem {
 public:
  CTextMessageItem(uint8_t logNumber, uint32_t messageId, const char* format, va_list args);
  ~CTextMessageItem() override;
  uint16_t GetType() const override { return m_Type; }
  // The body holds the text without an end mark, cut to the buffer; the
  // answer is what was stored, never the formatter's full length.
  size_t Dump(uint8_t* buffer, size_t length) override;

  static uint16_t TypeWord(uint8_t logNumber, uint32_t messageId) {
    return static_cast<uint16_t>((static_cast<uint32_t>(logNumber) << 12) | (1u << 8) | (messageId & 0xFFu));
  }

 private:
  uint16_t m_Type;
  const char* m_Format;
  va_list m_Args;
};

// A value entry (type 0): the body is the serialised value container.
class CValueMessageItem : public CLogMessageItem {
 public:
  explicit CValueMessageItem(std::vector<uint8_t> serialised) : m_Bytes(std::move(serialised)) {}
  uint16_t GetType() const override { return 0; }
  // Writes nothing when the serialised form does not fit whole.
  size_t Dump(uint8_t* buffer, size_t length) override;

 private:
  std::vector<uint8_t> m_Bytes;
};

// Makes the entry of an item for a pipe of `maxEntrySize`: size 16 plus the
// body, the item's type, the current UTC time, id 0. Answers false when the
// pipe's entries cannot hold a body (error 2703) or the item wrote nothing
// that a value entry needs.
bool BuildEntry(CLogMessageItem& item, uint32_t maxEntrySize, CLogEntry& entry);

}  // namespace FirmwareBase::ApplicationFramework::Log
