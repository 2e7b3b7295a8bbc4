// Built-in start and stop functions of the network services that the module
// base launches through its application manager. Start (instance, key, out
// component record) fills the record and answers 0; stop (application
// record) answers 0. SNTP, RSTP and SNMP are not part of this build: each
// start says so on the console and the service stays off.
#pragma once

#include <cstdint>

#include "SoftwareComponent.h"

int SNTP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int SNTP_StopApp(void* application);
int RSTP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int RSTP_StopApp(void* application);
int SNMP_StartApp(std::int32_t instance, std::int32_t key, KOR_COM::ModBase::SSoftwareComponent* component);
int SNMP_StopApp(void* application);
