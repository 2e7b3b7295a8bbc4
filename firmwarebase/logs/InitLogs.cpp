#include "InitLogs.h"

#include "CFileManager.h"
#include "CLogManager.h"
#include "LogStringIds.h"

namespace FirmwareBase::ApplicationFramework::Log {

std::vector<SLogDescriptor> SevenLogDescriptors() {
  struct SRow {
    uint32_t name;
    const char* file;
    uint32_t pipe;
    uint32_t task;
  };
  static const SRow kRows[] = {
      {StringId::kHistoryLog, "/dynfs/hd2/log/History.Log", StringId::kHistoryLogPipe, StringId::kHistoryLogTask},
      {StringId::kBootLog, "/dynfs/hd2/log/Boot.Log", StringId::kBootLogPipe, StringId::kBootLogTask},
      {StringId::kStartupLog, "/dynfs/hd2/log/Startup.Log", StringId::kStartupLogPipe, StringId::kStartupLogTask},
      {StringId::kConfigLog, "/dynfs/hd2/log/Config.Log", StringId::kConfigLogPipe, StringId::kConfigLogTask},
      {StringId::kServiceLog, "/dynfs/hd2/log/Service.Log", StringId::kServiceLogPipe, StringId::kServiceLogTask},
      {StringId::kSecurityLog, "/dynfs/hd2/log/Security.Log", StringId::kSecurityLogPipe,
       StringId::kSecurityLogTask},
      {StringId::kComLog, "/tffs0/ramdisk/Com.Log", StringId::kComLogPipe, StringId::kComLogTask},
  };
  std::vector<SLogDescriptor> out;
  for (const SRow& row : kRows) {
    SLogDescriptor d;
    d.firstWord = 0;
    d.logNameId = row.name;
    d.file.hasFile = 1;
    d.file.flags = CLogStore::kFlagOverwrite;
    d.file.secondWord = 0;
    d.file.file.name = row.file;
    d.file.file.maxSize = 20240;
    d.file.file.thirdWord = 0;
    d.pipe = SPipeRecord{row.pipe, 512, 100, 0};
    d.task = STaskRecord{row.task, 92, 0x1002100, 8192};
    out.push_back(d);
  }
  return out;
}

}  // namespace FirmwareBase::ApplicationFramework::Log

void InitLogs() {
  using namespace FirmwareBase::ApplicationFramework::Log;
  static bool s_done = false;
  if (s_done) return;
  s_done = true;
  CFileManager::GetInstance();
  CLogManager& manager = CLogManager::Create();
  for (const SLogDescriptor& d : SevenLogDescriptors()) manager.CreateLog(nullptr, d);
}
