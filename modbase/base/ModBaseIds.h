// String ids of the module base's keys and texts.
#pragma once

#include <cstdint>
#include <string>

#include "CStringIdConverter.h"

namespace KOR_COM::ModBase {

inline std::int32_t IdOf(const char* text) {
  return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId(text);
}
// The text of a string id; empty for 0 or an unknown id.
inline std::string TextOf(std::int32_t id) {
  return id == 0 ? std::string()
                 : Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetStringFromStringId(id);
}

}  // namespace KOR_COM::ModBase
