// Helpers of the service-layer tests: the in-process host, compressed paths
// of a chosen length, value containers and byte access.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "IDTT_Container.h"
#include "tBinData.h"

namespace ComlinkTest {

using Orvanta::Korvelan::Scl::tCompressedPath;

// Binds the in-process host once per process.
void EnsureHost();
// A path of `length` bytes 0x11, 0x12, ... (not a decodable path; the bodies
// carry paths as bytes).
tCompressedPath PathOfLength(std::uint32_t length, std::uint8_t first = 0x11);
// An INT32 value container with the given path.
FirmwareBase::IDTT_Container* Int32Value(std::int32_t value, const tCompressedPath& path = tCompressedPath());
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::int32_t StringId(const char* text);

// Writes a body object into a buffer of GetSize() bytes (filled with 0xEE
// first) and answers the bytes written, or an empty vector when Write fails.
template <typename T>
std::vector<std::uint8_t> Serialise(T& body, int* result = nullptr) {
  const int size = body.GetSize();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0) + 64, 0xEE);
  int position = 0;
  const int r = body.Write(bytes.data(), &position);
  if (result != nullptr) *result = r;
  bytes.resize(static_cast<std::size_t>(position));
  return bytes;
}

}  // namespace ComlinkTest
