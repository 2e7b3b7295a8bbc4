#include "CDTT_Startup.h"

#include "CDTT_DataProcessor.h"
#include "CEnumTypeDB.h"
#include "CallError.h"
#include "MemMgmt.h"

namespace FirmwareBase {

CDTT_Startup* CDTT_Startup::GetInstance() {
  static CDTT_Startup* s_Instance = new (MemConsumer::ISDC, MemPool::NoDelete_C) CDTT_Startup();
  return s_Instance;
}

int CDTT_Startup::ReadFileDB() {
  if (CDTT_DataProcessor::GetInstance()->InitFile() != 0) {
    CallError(1929, 0, 100, "CDTT_Startup function ReadFileDB fatal error, InitFile of CDTT_DataProcessor failed");
    return -1;
  }
  if (CEnumTypeDB::GetInstance()->ImportDB() != 0) {
    CallError(1930, 0, 100, "CDTT_Startup function ReadFileDB fatal error, ImportDB of CEnumTypeDB failed");
    return -1;
  }
  return 0;
}

int CDTT_Startup::WriteFileDB() {
  if (CDTT_DataProcessor::GetInstance()->WriteFile() != 0) {
    CallError(1931, 0, 100, "CDTT_Startup function WriteFileDB fatal error, WriteFile of CDTT_DataProcessor failed");
    return -1;
  }
  return 0;
}

}  // namespace FirmwareBase
