// Built-in start and stop functions of the network services that the module
// base launches through its application manager. Start (instance, key, out
// component record) opens the service's session with the main board ("SNTP",
// "RSTP", "SNMP") and registers its report sink, fills the record and
// answers 0, or -1 when the session or the sink cannot be set up; stop
// (application record) unregisters and closes them and answers 0. The
// services' own protocols are not part of this build: each start says so on
// the console.
#pragma once

#include <cstdint>

#include "SoftwareComponent.h"

int SNTP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int SNTP_StopApp(void* application);
int RSTP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int RSTP_StopApp(void* application);
int SNMP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int SNMP_StopApp(void* application);
