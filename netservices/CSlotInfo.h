// CSlotInfo: the module's slot kind, the row of the plug-in module type table
// that describes it (1 and 2 are the on-board Ethernet variants). In this
// build it comes from the option "SLOT_KIND" (0 to 22); 1 when absent or
// malformed.
#pragma once

class CSlotInfo {
 public:
  static constexpr int kModuleTypeRows = 23;
  static CSlotInfo* GetInstance();
  int GetSlotKind() const;

 private:
  CSlotInfo() = default;
};
