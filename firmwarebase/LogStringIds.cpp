#include "LogStringIds.h"

#include <map>
#include <mutex>

namespace FirmwareBase::ApplicationFramework::Log {

namespace {
struct SRegistry {
  std::mutex mutex;
  std::map<uint32_t, std::string> texts{
      {1354, "LLN0_History_Log"}, {1355, "LLN0_Boot_Log"},     {1356, "LLN0_Startup_Log"},
      {1357, "LLN0_Config_Log"},  {1358, "LLN0_Service_Log"},  {1359, "LLN0_Security_Log"},
      {2190, "Com_Log"},          {2204, "ServiceLogTask"},    {2205, "ConfigLogTask"},
      {2206, "StartupLogTask"},   {2207, "BootLogTask"},       {2208, "HistoryLogTask"},
      {2209, "SecurityLogTask"},  {2210, "ComLogTask"},        {2211, "ComLogPipe"},
      {2212, "ServiceLogPipe"},   {2213, "ConfigLogPipe"},     {2214, "StartupLogPipe"},
      {2215, "BootLogPipe"},      {2216, "HistoryLogPipe"},    {2217, "SecurityLogPipe"}};
  uint32_t next = 0x40000000u;  // dynamic ids of the log framework
};

SRegistry& Registry() {
  static SRegistry* s_registry = new SRegistry;
  return *s_registry;
}
}  // namespace

std::string StringIdText(uint32_t id) {
  SRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.texts.find(id);
  return it != r.texts.end() ? it->second : std::string();
}

uint32_t StringIdOf(const std::string& text) {
  if (text.empty()) return 0;
  SRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (const auto& [id, t] : r.texts) {
    if (t == text) return id;
  }
  uint32_t id = r.next++;
  r.texts[id] = text;
  return id;
}

}  // namespace FirmwareBase::ApplicationFramework::Log
