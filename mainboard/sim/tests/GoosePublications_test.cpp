// The values of the main board's publication data blocks in the data type
// tree's memory form of their types and with their DTT type codes, written
// by hand from that form (little-endian numbers, Dbpos a 32-bit two-bit
// state, the quality word, a time stamp's seconds in the high word).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CGoosePublications.h"

namespace {
using MainBoard::CGoosePublications;
using MainBoard::SDataAttribute;

TEST(GoosePublications, ValuesInTheDttMemoryFormOfTheirTypes) {
  struct SCase {
    const char* bType;
    const char* value;
    std::uint64_t timeMs;
    std::uint8_t type;
    std::vector<std::uint8_t> bytes;
  };
  const SCase cases[] = {
      {"BOOLEAN", "true", 0, 4, {1}},
      {"BOOLEAN", "false", 0, 4, {0}},
      {"Dbpos", "on", 0, 17, {2, 0, 0, 0}},
      {"Dbpos", "off", 0, 17, {1, 0, 0, 0}},
      {"Dbpos", "intermediate-state", 0, 17, {0, 0, 0, 0}},
      {"Dbpos", "bad-state", 0, 17, {3, 0, 0, 0}},
      {"Quality", "0000", 0, 26, {0x00, 0x00}},
      {"Quality", "c000", 0, 26, {0x00, 0xC0}},
      {"Quality", "0008", 0, 26, {0x08, 0x00}},
      {"INT32", "-2", 0, 11, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"INT16U", "513", 0, 8, {0x01, 0x02}},
      {"INT8", "-1", 0, 5, {0xFF}},
      {"INT64", "-2", 0, 13, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"FLOAT32", "1", 0, 14, {0x00, 0x00, 0x80, 0x3F}},
      // 1700000000.5 s: seconds 0x6553F100, fraction 0x800000 above quality 0.
      {"Timestamp", "", 1700000000500ull, 25, {0x00, 0x00, 0x00, 0x80, 0x00, 0xF1, 0x53, 0x65}},
      {"VisString255", "text", 0, 0, {}},
  };
  MainBoard::CSclDevice device;
  for (const SCase& c : cases) {
    SDataAttribute a;
    a.bType = c.bType;
    a.value = c.value;
    a.timeMs = c.timeMs;
    std::uint8_t type = 0xFF;
    EXPECT_EQ(CGoosePublications::DttValue(device, a, type), c.bytes) << c.bType << " " << c.value;
    EXPECT_EQ(type, c.type) << c.bType;
  }
}

}  // namespace
