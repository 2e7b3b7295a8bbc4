// Start of the seven logs.
#pragma once

#include <vector>

#include "LogDescriptor.h"

namespace FirmwareBase::ApplicationFramework::Log {

// The descriptors of the seven logs in their start order: History, Boot,
// Startup, Config, Service, Security (under "/dynfs/hd2/log/") and Com
// ("/tffs0/ramdisk/Com.Log").
std::vector<SLogDescriptor> SevenLogDescriptors();

}  // namespace FirmwareBase::ApplicationFramework::Log

// Creates the file manager, the log manager and the seven logs, each with
// its pipe and task. Called once by main; a second call changes nothing.
void InitLogs();
