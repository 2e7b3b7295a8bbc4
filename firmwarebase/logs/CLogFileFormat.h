// Byte layout of a log file; every integer is big-endian.
//
//   0  u16 format version (2)
//   2  u16 control record length (22)
//   4  u32 next write position
//   8  u32 position of the oldest entry
//  12  u32 commit copy of the next write position (0 while an entry is written)
//  16  u32 end mark: end of the entry area before the write position last wrapped
//  20  u32 entry id of the newest entry (0 = none written yet)
//  24  entries back to back: u16 size, u16 type, u32 seconds, u32 fraction and
//      quality, u32 entry id, body (size - 16 bytes)
#pragma once

#include <cstddef>
#include <cstdint>

namespace FirmwareBase::ApplicationFramework::Log {

struct SLogControl {
  uint16_t length = 22;
  uint32_t next = 24;
  uint32_t oldest = 24;
  uint32_t commit = 24;
  uint32_t endMark = 24;
  uint32_t newestId = 0;
};

// Header of one entry in the file, with the position it was found at.
struct SEntryHeader {
  uint16_t size = 0;
  uint16_t type = 0;
  uint64_t time = 0;
  uint32_t entryId = 0;
  uint32_t position = 24;
};

struct CLogFileFormat {
  static constexpr uint16_t kVersion = 2;
  static constexpr uint16_t kControlLength = 22;
  static constexpr uint32_t kFirstEntry = 24;
  static constexpr size_t kEntryHeaderSize = 16;

  static SLogControl ResetControl() { return SLogControl{}; }

  static void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  }
  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  static uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
  static uint32_t Get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
  }

  // 22 bytes at offset 2.
  static void EncodeControl(uint8_t* out, const SLogControl& c) {
    Put16(out, c.length);
    Put32(out + 2, c.next);
    Put32(out + 6, c.oldest);
    Put32(out + 10, c.commit);
    Put32(out + 14, c.endMark);
    Put32(out + 18, c.newestId);
  }
  static SLogControl DecodeControl(const uint8_t* in) {
    SLogControl c;
    c.length = Get16(in);
    c.next = Get32(in + 2);
    c.oldest = Get32(in + 6);
    c.commit = Get32(in + 10);
    c.endMark = Get32(in + 14);
    c.newestId = Get32(in + 18);
    return c;
  }
  // Version word and control record: 24 bytes.
  static void EncodeHeader(uint8_t* out, const SLogControl& c) {
    Put16(out, kVersion);
    EncodeControl(out + 2, c);
  }

  // 16-byte entry header.
  static void EncodeEntryHeader(uint8_t* out, uint16_t size, uint16_t type, uint64_t time,
                                uint32_t entryId) {
    Put16(out, size);
    Put16(out + 2, type);
    Put32(out + 4, static_cast<uint32_t>(time >> 32));
    Put32(out + 8, static_cast<uint32_t>(time));
    Put32(out + 12, entryId);
  }
  static SEntryHeader DecodeEntryHeader(const uint8_t* in, uint32_t position) {
    SEntryHeader h;
    h.size = Get16(in);
    h.type = Get16(in + 2);
    h.time = (static_cast<uint64_t>(Get32(in + 4)) << 32) | Get32(in + 8);
    h.entryId = Get32(in + 12);
    h.position = position;
    return h;
  }
};

}  // namespace FirmwareBase::ApplicationFramework::Log
