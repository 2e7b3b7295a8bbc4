// The values of the main board's publication data blocks in the MMS memory
// form of their types, written by hand from that form (native byte order,
// bit strings first bit on top, a variable bit string after its i16 count).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CGoosePublications.h"

namespace {
using MainBoard::CGoosePublications;
using MainBoard::SDataAttribute;

TEST(GoosePublications, ValuesInTheMmsMemoryFormOfTheirTypes) {
  struct SCase {
    const char* bType;
    const char* value;
    std::vector<std::uint8_t> bytes;
  };
  const SCase cases[] = {
      {"BOOLEAN", "true", {1}},
      {"BOOLEAN", "false", {0}},
      {"Dbpos", "on", {0x80}},
      {"Dbpos", "off", {0x40}},
      {"Dbpos", "intermediate-state", {0x00}},
      {"Dbpos", "bad-state", {0xC0}},
      {"Quality", "0000", {13, 0, 0x00, 0x00}},
      {"Quality", "c000", {13, 0, 0xC0, 0x00}},
      {"Quality", "0008", {13, 0, 0x00, 0x08}},
      {"Quality", "0007", {13, 0, 0x00, 0x00}},  // beyond the 13 bits
      {"INT32", "-2", {0xFE, 0xFF, 0xFF, 0xFF}},
      {"INT16U", "513", {0x01, 0x02}},
      {"FLOAT32", "1", {0x00, 0x00, 0x80, 0x3F}},
      {"Timestamp", "0", {}},
      {"VisString255", "text", {}},
  };
  for (const SCase& c : cases) {
    SDataAttribute a;
    a.bType = c.bType;
    a.value = c.value;
    EXPECT_EQ(CGoosePublications::ValueBytes(a), c.bytes) << c.bType << " " << c.value;
  }
}

}  // namespace
