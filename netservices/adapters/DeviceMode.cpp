#include "DeviceMode.h"

#include "CStartupClient.h"

bool DevModeIsSimulation() { return KOR_COM::ModBase::CStartupClient::GetDeviceMode() == 5; }
bool DevModeIsCommissioning() { return KOR_COM::ModBase::CStartupClient::GetDeviceMode() == 4; }
