// The board description file (host.cfg or --board-file) as the host reads it
// at start: whatever it holds, the reader ends, the records that let the
// module start are there, and service 132 answers every record it names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "InProcessHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host::CKernel& kernel = Host::BindInProcess();
  if (size > 65536) return 0;
  kernel.ReadBoardDescription(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
  for (std::uint32_t id : {1000u, 18u, 8u, 7u, 6u, 5u}) {
    const std::vector<std::uint8_t>* record = kernel.BoardRecord(id);
    if (record == nullptr) std::abort();  // may be empty ("hex:" with no digits)
    // Service 132 as the module calls it: record id, where the pointer and the length go.
    const std::uint8_t* pointer = nullptr;
    std::uint32_t length = 0;
    Platform::Word args[9] = {static_cast<Platform::Word>(id), reinterpret_cast<Platform::Word>(&pointer),
                              reinterpret_cast<Platform::Word>(&length), 0, 0, 0, 0, 0, 132};
    if (kernel.DynService(args) != 0 || pointer != record->data() || length != record->size()) std::abort();
  }
  return 0;
}
