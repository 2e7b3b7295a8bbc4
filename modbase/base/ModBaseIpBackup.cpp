// The module base's IP backup: the IP settings of the ComObj file are kept in
// a backup file, so that a module whose file lacks them (or a start without a
// file, in the reduced device modes) keeps its former IP configuration.
#include "CComObjParser.h"
#include "CIpConfigUtils.h"
#include "CModBase.h"
#include "CSlotInfo.h"
#include "CallError.h"
#include "ModBaseName.h"
#include "StartLines.h"

namespace KOR_COM::ModBase {

namespace {
void LogLine(const char* text) { StartLine("%s", text); }
}  // namespace

const char* CModBase::IpBackupFileOf(int location) {
  if (location >= 0 && location <= 3) return "/tffs0/com/ComObj.bak";
  if (location == 4) return "/dynfs/hd2/cfg/ComObj.bak";
  return nullptr;
}

void CModBase::HandleIpBackup() {
  const int slotKind = CSlotInfo::GetInstance()->GetSlotKind();
  if (slotKind < 0 || slotKind > 2) return;
  const char* file = IpBackupFileOf(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation());
  if (file == nullptr) return;
  const int outcome = HandleIpBackupFile(m_ComObjParser, file, kModuleName, &LogLine);
  if (outcome == 0) TracePrintf("IP backup configuration successfully written to %s", file);
  if (outcome == 1) TracePrintf("IP backup configuration successfully read from %s", file);
}

}  // namespace KOR_COM::ModBase
