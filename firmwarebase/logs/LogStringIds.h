// Texts of the program-wide string ids the log framework uses.
//
// The log framework names its logs, pipes and tasks by string id: the fixed
// ids below are built-in texts of the program's string-id registry; further
// names (the "...SysPipe" names) are registered there as dynamic ids.
#pragma once

#include <cstdint>
#include <string>

namespace FirmwareBase::ApplicationFramework::Log {

namespace StringId {
constexpr uint32_t kHistoryLog = 1354;   // "LLN0_History_Log"
constexpr uint32_t kBootLog = 1355;      // "LLN0_Boot_Log"
constexpr uint32_t kStartupLog = 1356;   // "LLN0_Startup_Log"
constexpr uint32_t kConfigLog = 1357;    // "LLN0_Config_Log"
constexpr uint32_t kServiceLog = 1358;   // "LLN0_Service_Log"
constexpr uint32_t kSecurityLog = 1359;  // "LLN0_Security_Log"
constexpr uint32_t kComLog = 2190;       // "Com_Log"
constexpr uint32_t kServiceLogTask = 2204;
constexpr uint32_t kConfigLogTask = 2205;
constexpr uint32_t kStartupLogTask = 2206;
constexpr uint32_t kBootLogTask = 2207;
constexpr uint32_t kHistoryLogTask = 2208;
constexpr uint32_t kSecurityLogTask = 2209;
constexpr uint32_t kComLogTask = 2210;
constexpr uint32_t kComLogPipe = 2211;
constexpr uint32_t kServiceLogPipe = 2212;
constexpr uint32_t kConfigLogPipe = 2213;
constexpr uint32_t kStartupLogPipe = 2214;
constexpr uint32_t kBootLogPipe = 2215;
constexpr uint32_t kHistoryLogPipe = 2216;
constexpr uint32_t kSecurityLogPipe = 2217;
}  // namespace StringId

// The text of an id; empty when unknown.
std::string StringIdText(uint32_t id);
// The id of a text, registering it when new (0 for an empty text).
uint32_t StringIdOf(const std::string& text);

}  // namespace FirmwareBase::ApplicationFramework::Log
