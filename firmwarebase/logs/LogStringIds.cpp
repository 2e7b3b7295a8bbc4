#include "LogStringIds.h"

#include "CStringIdConverter.h"

namespace FirmwareBase::ApplicationFramework::Log {

std::string StringIdText(uint32_t id) {
  auto* converter = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
  return converter != nullptr ? converter->GetStringFromStringId(static_cast<int32_t>(id)) : std::string();
}

uint32_t StringIdOf(const std::string& text) {
  if (text.empty()) return 0;
  auto* converter = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance();
  return converter != nullptr ? static_cast<uint32_t>(converter->GetSclStringIdFromString(text)) : 0;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
