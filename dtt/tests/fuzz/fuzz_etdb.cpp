// An enumeration type file: the import refuses it or takes it, and every
// lookup over every type then stays inside the data block.
#include <cstdint>

#include "CEnumTypeDB.h"
#include "InProcessHost.h"

using namespace FirmwareBase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host::CKernel& kernel = Host::BindInProcess();
  (void)kernel;
  CEnumTypeDB* db = CEnumTypeDB::GetInstance();
  if (db->ImportImage(data, size) != 0) return 0;
  for (std::uint32_t i = 0; i < db->GetTypeCount() && i < 64; ++i) {
    const std::int32_t first = db->GetFirstOrd(static_cast<int>(i));
    std::int32_t ord = first;
    for (std::uint32_t k = 0; k < 256; ++k) {
      std::uint32_t literal = 0;
      db->GetValue(static_cast<int>(i), ord, 32, literal);
      ord = db->GetNextOrd(static_cast<int>(i), ord);
      if (ord == first) break;
    }
    db->GetPrevOrd(static_cast<int>(i), first);
    db->GetLastOrd(static_cast<int>(i));
  }
  std::uint32_t value = 0;
  db->GetNextEnumValue(1, 32, value, 1);
  db->FindOrdByField(1, 32, 5);
  return 0;
}
