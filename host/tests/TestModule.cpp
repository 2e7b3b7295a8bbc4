// A small module for the tests of daru-host: binds its slots like the real
// module, prints one line and idles; the option "FAILBIND" makes it refuse.
#include <cstring>

#include "Platform.h"

extern "C" {

__attribute__((visibility("default"))) int pre_main(const char* options, const Platform::SHostSyscallTable* table) {
  if (table == nullptr || (options != nullptr && std::strstr(options, "FAILBIND") != nullptr)) return -1;
  for (const auto& slot : Platform::kSlotTable) {
    for (std::size_t i = 0; i < table->count; ++i) {
      if (std::strcmp(table->records[i].name, slot.name) == 0) {
        Platform::BindSlot(slot.index, table->records[i].entry);
        break;
      }
    }
  }
  return Platform::AllSlotsBound() ? 0 : -1;
}

__attribute__((visibility("default"))) int module_main(const Platform::SModuleArguments* arguments) {
  if (arguments == nullptr) return -1;
  Platform::printf("test module up, argc %d, first %s\n", static_cast<int>(arguments->argc), arguments->argv[0]);
  for (;;) Platform::taskDelay(60);
}

__attribute__((visibility("default"))) int exit_module() {
  Platform::printf("test module exit\n");
  return 0;
}
}
