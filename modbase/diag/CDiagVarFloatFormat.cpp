#include "CDiagVarFloatFormat.h"

#include <cstdio>

namespace KOR_COM::ModBase {

bool CDiagVarFloatFormat::ToText(char* buffer, std::size_t length) const {
  if (buffer == nullptr || length == 0) return false;
  // The format is the module's own text, never one from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int n = std::snprintf(buffer, length, m_Format.c_str(), static_cast<double>(GetValue()));
#pragma GCC diagnostic pop
  buffer[length - 1] = '\0';
  return n > 0 && buffer[0] != '\0';
}

}  // namespace KOR_COM::ModBase
