#include "ComlinkTestSupport.h"

#include <gtest/gtest.h>

#include "CDTT_ValueContainer.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "InProcessHost.h"

namespace ComlinkTest {

namespace {
class CHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnsureHost(); }
};
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new CHostEnvironment);
}  // namespace

void EnsureHost() {
  static bool bound = false;
  if (!bound) {
    Host::BindInProcess(Host::SHostSettings::ForTests());
    bound = true;
  }
}

tCompressedPath PathOfLength(std::uint32_t length, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(length);
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  tCompressedPath path;
  path.Set(length, bytes.data());
  return path;
}

FirmwareBase::IDTT_Container* Int32Value(std::int32_t value, const tCompressedPath& path) {
  return FirmwareBase::CreateDttContainer(path, FirmwareBase::DTT_INT32, &value);
}

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | (std::uint32_t{b.at(at + 1)} << 8) | (std::uint32_t{b.at(at + 2)} << 16) |
         (std::uint32_t{b.at(at + 3)} << 24);
}

std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::int32_t StringId(const char* text) { return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text); }

}  // namespace ComlinkTest
