#pragma once

#include <cstdint>

namespace General {

// Decimal texts (buffer of at least 21 bytes); "radix must be 10" for any
// radix but 10 (0 is written as "0" whatever the radix).
char* UIntToString(std::uint32_t value, char* buffer, int radix);
char* IntToString(std::int32_t value, char* buffer, int radix);
char* UInt64ToString(std::uint64_t value, char* buffer, int radix);
char* Int64ToString(std::int64_t value, char* buffer, int radix);

}  // namespace General
