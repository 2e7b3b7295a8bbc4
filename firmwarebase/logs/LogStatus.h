// Status codes of the log framework (logs, files, tasks, buffers).
#pragma once

#include <cstdint>

namespace FirmwareBase::ApplicationFramework::Log {

using TStatus = uint32_t;

constexpr TStatus kStatusOk = 0;
constexpr TStatus kStatusNoFile = 0x1000000;       // no file, or entry missing
constexpr TStatus kStatusSystem = 0x1010000;       // combined with the OS error number
constexpr TStatus kStatusFileFailed = 0x1020000;   // file operation failed
constexpr TStatus kStatusNoResource = 0x1040000;   // creation or allocation failed
constexpr TStatus kStatusTimeout = 0x1050000;      // wait timed out
constexpr TStatus kStatusZeroSize = 0x1070000;
constexpr TStatus kStatusBadArgument = 0x1080000;
constexpr TStatus kStatusNotRegistered = 0x1090000;
constexpr TStatus kStatusWrongState = 0x10c0000;
constexpr TStatus kStatusNotFound = 0x10e0000;

// 0x1010000 with the OS error's module part in bits 8-15 and its low byte in bits 0-7.
inline TStatus SystemStatus(int osError) {
  uint32_t e = static_cast<uint32_t>(osError);
  return kStatusSystem | (((e >> 16) & 0xFFu) << 8) | (e & 0xFFu);
}

}  // namespace FirmwareBase::ApplicationFramework::Log
