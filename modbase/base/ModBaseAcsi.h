// The module base's writes to the main board's data model: attributes of one
// data object written in one SetDataValues call.
#pragma once

#include <cstdint>

namespace KOR_COM::ModBase {

struct SAttrValue {
  const char* attribute;  // "stVal", "q", "t", "swRev"
  std::uint32_t type;     // value container type
  const void* value;      // the value as the container takes it
};

enum class EWriteOutcome { kNoResponse, kRefused, kAccepted };

// Writes the attributes below the object path text with the functional
// constraint's name; serviceError gets the main board's service error.
EWriteOutcome WriteAttributes(std::int32_t session, const char* pathText, const char* fc, const SAttrValue* values,
                              int count, int timeoutMs, std::int32_t& serviceError);

// stVal (of type stValType), q and t (now) below the object path.
EWriteOutcome WriteStatus(std::int32_t session, const char* pathText, const char* fc, std::uint32_t stValType,
                          const void* stVal, std::uint32_t quality, int timeoutMs, std::int32_t& serviceError);

// The module base's own ACSI session "ComBase" (0 until opened).
std::int32_t ComBaseSession();

}  // namespace KOR_COM::ModBase
