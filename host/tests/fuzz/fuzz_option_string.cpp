// The option string the host hands to the module: the option values parse
// it into items without separators, see at most 1023 characters, answer the
// first value of a repeated key, and copy values only within the buffer given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VhxServices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at a NUL as a C string is
  Simulation::VHX::CModuleOptionValues options;
  const int count = options.InitOptionValues(text.c_str());
  if (count < 0 || static_cast<std::size_t>(count) != options.GetOptionCount()) std::abort();
  const std::string seen(text.c_str(), strnlen(text.c_str(), 1023));
  // Every key found is a piece of the first 1023 characters and answers a
  // value that also stands there, without separators.
  std::size_t pos = 0;
  while (pos < seen.size()) {
    const std::size_t end = std::min(seen.find_first_of("; \t\r\n", pos), seen.size());
    const std::string item = seen.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = item.find('=');
    if (item.empty() || eq == 0) continue;
    const std::string key = item.substr(0, eq);
    const char* value = options.GetOptionValue(key.c_str());
    if (value == nullptr) std::abort();
    if (std::strpbrk(value, "; \t\r\n") != nullptr) std::abort();
    if (seen.find(value) == std::string::npos) std::abort();
    char small[4];
    std::memset(small, 'x', sizeof small);
    if (!options.GetOptionValue(key.c_str(), small, sizeof small)) std::abort();
    if (std::memchr(small, 0, sizeof small) == nullptr) std::abort();  // always terminated
    if (std::strncmp(small, value, sizeof small - 1) != 0) std::abort();
  }
  options.GetOptionValue("DEBUGFILE");
  options.GetOptionValue("TRACESTDOUT");
  return 0;
}
