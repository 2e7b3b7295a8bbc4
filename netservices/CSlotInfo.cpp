#include "CSlotInfo.h"

#include <cstdlib>

#include "MemMgmt.h"
#include "VhxServices.h"

CSlotInfo* CSlotInfo::GetInstance() {
  static CSlotInfo* instance = new (MemConsumer::COM_IPCONFIG, MemPool::NoDelete_C) CSlotInfo;
  return instance;
}

int CSlotInfo::GetSlotKind() const {
  const char* text = Simulation::VHX::ModuleOptions().GetOptionValue("SLOT_KIND");
  if (text == nullptr || *text == '\0') return 1;
  char* end = nullptr;
  const long kind = std::strtol(text, &end, 10);
  return *end == '\0' && kind >= 0 && kind < kModuleTypeRows ? static_cast<int>(kind) : 1;
}
