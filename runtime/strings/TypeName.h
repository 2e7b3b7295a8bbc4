// Readable names of template arguments for the reports of the templates
// ("General::TArray<General::STaskParameter*>::Get").
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace General {

struct SNameBuffer {
  char text[200];
};

inline SNameBuffer BuildName(const char* a, const char* b, const char* c) {
  SNameBuffer name{};
  std::size_t n = 0;
  for (const char* s : {a, b, c}) {
    while (s != nullptr && *s != 0 && n + 1 < sizeof(name.text)) name.text[n++] = *s++;
  }
  name.text[n] = 0;
  return name;
}

inline SNameBuffer ExtractTemplateArgument(const char* pretty) {
  SNameBuffer name{};
  const char* start = std::strstr(pretty, "T = ");
  if (start == nullptr) return BuildName("?", nullptr, nullptr);
  start += 4;
  const char* end = start;
  int depth = 0;
  while (*end != 0 && !(depth == 0 && (*end == ']' || *end == ';'))) {
    if (*end == '<') ++depth;
    if (*end == '>') --depth;
    ++end;
  }
  std::size_t n = static_cast<std::size_t>(end - start);
  if (n >= sizeof(name.text)) n = sizeof(name.text) - 1;
  std::memcpy(name.text, start, n);
  name.text[n] = 0;
  return name;
}

// The name of T as the compiler spells it; specialise for another spelling.
template <typename T>
struct TReportName {
  static const char* Get() {
    static const SNameBuffer name = ExtractTemplateArgument(__PRETTY_FUNCTION__);
    return name.text;
  }
};

// "<prefix><name of T><suffix>", built once per (T, Tag).
template <typename T, typename Tag>
const char* InstanceName(const char* prefix, const char* suffix) {
  static const SNameBuffer name = BuildName(prefix, TReportName<T>::Get(), suffix);
  return name.text;
}

}  // namespace General
