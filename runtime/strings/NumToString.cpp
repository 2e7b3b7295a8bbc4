#include "NumToString.h"

#include <cstring>
#include <type_traits>

namespace General {

namespace {
template <typename U>
char* UnsignedText(U value, char* buffer) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int i = 0;
  while (n > 0) buffer[i++] = digits[--n];
  buffer[i] = 0;
  return buffer;
}

template <typename S>
char* SignedText(S value, char* buffer) {
  if (value >= 0) return UnsignedText(static_cast<std::make_unsigned_t<S>>(value), buffer);
  // Negative arithmetic, so that the most negative value converts.
  char digits[24];
  int n = 0;
  while (value != 0) {
    digits[n++] = static_cast<char>('0' - value % 10);
    value /= 10;
  }
  int i = 0;
  buffer[i++] = '-';
  while (n > 0) buffer[i++] = digits[--n];
  buffer[i] = 0;
  return buffer;
}

template <typename V>
bool RadixRefused(V value, char* buffer, int radix) {
  if (value == 0) {
    std::strcpy(buffer, "0");
    return true;
  }
  if (radix != 10) {
    std::strcpy(buffer, "radix must be 10");
    return true;
  }
  return false;
}
}  // namespace

char* UIntToString(std::uint32_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : UnsignedText(value, buffer);
}
char* IntToString(std::int32_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : SignedText(value, buffer);
}
char* UInt64ToString(std::uint64_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : UnsignedText(value, buffer);
}
char* Int64ToString(std::int64_t value, char* buffer, int radix) {
  if (buffer == nullptr) return nullptr;
  return RadixRefused(value, buffer, radix) ? buffer : SignedText(value, buffer);
}

}  // namespace General
