// The module base's services: health and readiness, the writes of RDY,
// swRev and channel live to the main board, sessions and ComObj paths.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "CComObjParser.h"
#include "CComPlausibChecksModule.h"
#include "CModBase.h"
#include "CModBaseDiag.h"
#include "CNumIdPath.h"
#include "CSession.h"
#include "CSessionManager.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "DttRecords.h"
#include "ModBaseAcsi.h"
#include "ModBaseName.h"
#include "CComDOHdf.h"
#include "CMutex.h"
#include "CScopedLock.h"
#include "StartLines.h"
#include "StartupStates.h"

namespace KOR_COM::ModBase {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace {
std::int32_t IdOf(const char* text) { return CStringIdConverter::GetInstance()->GetSclStringId(text); }
std::string TextOf(std::int32_t id) {
  return id == 0 ? std::string() : CStringIdConverter::GetInstance()->GetStringFromStringId(id);
}

CSessionManager* g_Sessions = nullptr;
std::int32_t g_ComBaseSession = 0;
bool g_SnmpConfigured = true;

// Serialises setHealth of the front ends' tasks; made on first use.
General::CMutex& ComBaseLock() {
  static General::CMutex lock;
  return lock;
}

// An error report that is also printed with the module name.
__attribute__((format(printf, 2, 3))) void ReportAndPrint(int id, const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CallError(id, 0, 100, "%s", text);
  TracePrintf("[%s] %s", kModuleName, text);
}
}  // namespace

void SetModBaseSessionManager(CSessionManager* sessions) { g_Sessions = sessions; }

bool CModBase::IsSnmpConfigured() { return g_SnmpConfigured; }
void CModBase::SetSnmpConfigured(bool configured) { g_SnmpConfigured = configured; }

bool CModBase::IsApplicationLaunched(const char* text) {
  CModBase* modBase = GetInstance();
  return modBase != nullptr && modBase->m_ApplMngr.IsApplicationLaunched(text);
}

std::int32_t ComBaseSession() { return g_ComBaseSession; }

int CModBaseSCSM_Init() {
  if (g_ComBaseSession != 0) return 0;
  CSession* session = g_Sessions != nullptr ? g_Sessions->OpenSession("ComBase", 0, 1) : nullptr;
  if (session == nullptr || !session->IsValid()) {
    TracePrintf("CModBaseSCSM::Init Creation of Session ID failed!");
    return -1;
  }
  TracePrintf("CModBaseSCSM::Init Creation of Session ID succeeded!");
  g_ComBaseSession = static_cast<std::int32_t>(session->GetId());
  return 0;
}

std::int32_t CModBase::CreateSession(std::uint8_t right, const char* name) {
  CSession* session = g_Sessions != nullptr ? g_Sessions->OpenSession(name, 200000, 1) : nullptr;
  if (session == nullptr || !session->IsValid()) {
    CallError(5309, 0, 100, "ModBase: CModBase::CreateSession() => failed to create session for command");
    return 0;
  }
  const std::uint32_t id = session->GetId();
  if (right != 0) {
    CSession* changed = g_Sessions->ChangeAccess(id, right, session->GetAccessRight(), 60000);
    if (changed != nullptr && (changed->GetAccessRight() & right) != right) {
      CallError(5310, 0, 100, "ModBase: CModBase::CreateSession() => unable to get right");
      g_Sessions->CloseSession(id);
      return 0;
    }
  }
  return static_cast<std::int32_t>(id);
}

void CModBase::CloseSession(std::int32_t session) {
  if (g_Sessions != nullptr && session != 0) g_Sessions->CloseSession(static_cast<std::uint32_t>(session));
}

bool CModBase::sendRDY(bool value, std::uint32_t quality) {
  const std::int32_t base = IdOf("Base");
  CComObject::SEntry* entry = m_ComObjParser.GetEntry(base, 0, IdOf("RDY"));
  if (entry == nullptr || entry->NumIdPath == 0) {
    ReportAndPrint(4869, "sendRDY:: Can not find RDY object in ComObj DB!");
    return false;
  }
  const std::string path = TextOf(entry->NumIdPath);
  if (g_ComBaseSession == 0) CallError(4866, 0, 100, "Current ComBase session is not valid! Can not set module RDY!");
  const std::int32_t stVal = value ? 1 : 0;
  std::int32_t serviceError = 0;
  switch (WriteStatus(g_ComBaseSession, path.c_str(), "CF", FirmwareBase::DTT_BOOLEAN, &stVal, quality, 50,
                      serviceError)) {
    case EWriteOutcome::kNoResponse:
      ReportAndPrint(4976, "SendRDY:: SetDataValues returns NULL!");
      return false;
    case EWriteOutcome::kRefused:
      ReportAndPrint(4868, "sendRDY:: SetDataValues returns %i! Path:'%s'", serviceError, path.c_str());
      return false;
    case EWriteOutcome::kAccepted:
      break;
  }
  TracePrintf("[%s] SetDataValues for RDY succeeded. Path:'%s'", kModuleName, path.c_str());
  return true;
}

bool CModBase::sendSwRev(const char* path, const char* version) {
  if (version == nullptr || path == nullptr) {
    ReportAndPrint(4997, "sendSwRev() NamPlt/swRev can not set! No version available!");
    return false;
  }
  if (g_ComBaseSession == 0)
    ReportAndPrint(4987, "Current ComBase session is not valid! Can not set NamPlt/swRev!");
  const std::int32_t text = IdOf(version);
  const SAttrValue values[] = {{"swRev", FirmwareBase::DTT_VISSTRING255, &text}};
  std::int32_t serviceError = 0;
  switch (WriteAttributes(g_ComBaseSession, path, "XX", values, 1, 50, serviceError)) {
    case EWriteOutcome::kNoResponse:
      ReportAndPrint(4989, "sendSwRev() SetDataValues returns NULL!");
      return false;
    case EWriteOutcome::kRefused:
      // A refused write did not set the revision: report it and say so.
      ReportAndPrint(4988, "sendSwRev() returns %i! Path:'%s' Val=%i", serviceError, path, text);
      return false;
    case EWriteOutcome::kAccepted:
      break;
  }
  TracePrintf("[%s] Successfully set of NamPlt/swRev(%s) =%s", kModuleName, path, version);
  return true;
}

bool CModBase::SetNamPltSwRev(std::int32_t key, int instance, const char* version) {
  const std::int32_t namPlt = IdOf("NamPlt");
  for (CComObject* object = m_ComObjParser.GetNextObject(nullptr); object != nullptr;
       object = m_ComObjParser.GetNextObject(object)) {
    if (object->m_Type != CComObject::eDynProt && object->m_Type != CComObject::eStaticProt) continue;
    if (object->m_Key != key || object->m_Channel != instance) continue;
    CComObject::SEntry* entry = object->GetEntry(namPlt);
    if (entry == nullptr || entry->NumIdPath == 0) {
      ReportAndPrint(4995, "No NamPlt found for %s!", TextOf(key).c_str());
      return true;
    }
    return sendSwRev(TextOf(entry->NumIdPath).c_str(), version);
  }
  return true;
}

int CModBase::ReadCompressedPathFromComObj(std::int32_t type, std::int32_t channel, const char* key,
                                           Orvanta::Korvelan::Scl::tCompressedPath& out) {
  CComObject::SEntry* entry = m_ComObjParser.GetEntry(type, channel, IdOf(key));
  if (entry == nullptr) {
    CallError(5343, 0, 100, "ModBase: CModBase(Channel=%d)::ReadCompressedPathFromComObj() => missing entry %s in ComObjFile",
              channel, key);
    return -1;
  }
  const std::string text = TextOf(entry->NumIdPath);
  if (text.empty()) {
    CallError(5321, 0, 100, "ModBase: CModBase(Channel=%d)::ReadCompressedPathFromComObj() => cannot get string path for %s",
              channel, key);
    return -1;
  }
  out = CNumIdPath(text.c_str()).GetCompressedPath();
  return 0;
}

int CModBase::SetChannelLive(const SChannelLive& record) {
  const char* name = record.sessionName != nullptr ? record.sessionName : "";
  const char* live = record.live ? "true" : "false";
  int result = -1;
  const std::int32_t session = CreateSession(0, name);
  if (session == 0) {
    CallError(5320, 0, 100, "ModBase: CModBase::SetChannelLive() => CreateSession() failed");
  } else {
    const std::string path = CNumIdPath(record.path).ToString();
    const std::int32_t stVal = record.live ? 1 : 0;
    std::int32_t serviceError = 0;
    switch (WriteStatus(session, path.c_str(), "ST", FirmwareBase::DTT_BOOLEAN, &stVal, record.quality,
                        static_cast<int>(record.timeoutMs), serviceError)) {
      case EWriteOutcome::kNoResponse:
        CallError(5319, 0, 100, "ModBase: CModBase::SetChannelLive() => cannot GetObject() after SetDataValues() failed");
        break;
      case EWriteOutcome::kRefused:
        CallError(5318, 0, 100, "ModBase: CModBase::SetChannelLive() => SetDataValues(svcErr=%d) failed", serviceError);
        break;
      case EWriteOutcome::kAccepted:
        result = 0;
        break;
    }
    CloseSession(session);
  }
  if (result == 0)
    TracePrintf("ModBase: CModBase::SetChannelLive() => successfully set in session '%s' channelLive to '%s'", name, live);
  else
    TracePrintf("ModBase: CModBase::SetChannelLive() => cannot set in session '%s' channelLive to '%s'", name, live);
  return result;
}

void CModBase::SetModuleHealthAndReady(int secondLevelHealth) {
  // Under the lock of setHealth: an application that reports its health
  // meanwhile (from its own task) must not declare the module ready twice
  // or between the module health and the writes of all objects.
  General::CScopedLock lock(ComBaseLock());
  if (!SendHealthState(secondLevelHealth)) {
    StartLine("[%s] Set of module Health failed!", kModuleName);
    return;
  }
  TracePrintf("[%s] Set of module Health successful.", kModuleName);
  if (!m_Health->AllSet()) return;
  m_Health->Aggregate();
  if (!m_Health->setAllHealthObj()) {
    TracePrintf("[%s] Set all Health objects failed!", kModuleName);
    CallError(4830, 0, 100, "[%s] Set all Health objects failed!", kModuleName);
  }
  DeclareReadyWhenAllSet();
}

void CModBase::DeclareReadyWhenAllSet() {
  if (m_Ready || m_Health == nullptr || !m_Health->AllSet()) return;
  if (!sendRDY(true, 0)) return;
  m_Ready = true;
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  checks.SetStep(MODULERDY, true);
  checks.SendStates();
  StartLine("[%s] Module ready.", kModuleName);
}

bool CModBase::setHealth(std::int32_t name, int channel, int health, int value) {
  (void)value;
  if (name == 0 || (channel != 1 && channel != 2) || health < 1 || health > 3) return false;
  General::CScopedLock lock(ComBaseLock());
  const std::string text = TextOf(name);
  TracePrintf("[%s] setHealth called by %s", kModuleName, text.c_str());
  SHealthObj* object =
      m_Health != nullptr ? m_Health->SetProtocolHealth(name, channel, "", health, 0) : nullptr;
  if (object == nullptr) {
    if (text.find("SNMP") == std::string::npos || IsSnmpConfigured())
      StartLine("[%s] Set %s Health failed!", kModuleName, text.c_str());
    CallError(4831, 0, 100, "Set all Health objects failed!");
    return false;
  }
  const bool sent = m_Health->send(object);
  if (!sent) {
    TracePrintf("[%s] HealthMngr::send failed for %s!", kModuleName, text.c_str());
    CallError(4975, 0, 100, "[%s] HealthMngr::send failed for %s!", kModuleName, text.c_str());
  }
  DeclareReadyWhenAllSet();
  return sent;
}

void CModBase::InitChannelHealth() {
  const std::int32_t base = IdOf("Base");
  const std::int32_t healthKey = IdOf("Health");
  CComObject::SEntry* fg = m_ComObjParser.GetEntry(base, 0, healthKey);
  const std::string fgPath = fg != nullptr ? TextOf(fg->NumIdPath) : std::string();
  if (m_Health == nullptr) m_Health = new HealthObjMngr(fgPath.c_str());
  const std::int32_t channelKey = IdOf("channel");
  for (CComObject* object = m_ComObjParser.GetNextObject(nullptr); object != nullptr;
       object = m_ComObjParser.GetNextObject(object)) {
    if (object->m_Type != CComObject::eModuleConfig || object->m_Key != channelKey) continue;
    CComObject::SEntry* entry = object->GetEntry(healthKey);
    if (entry == nullptr) continue;
    const std::string path = TextOf(entry->NumIdPath);
    char client[64];
    std::snprintf(client, sizeof client, "%s%i", "channel", static_cast<int>(object->m_Channel));
    if (!m_Health->AddChannelHealth(object->m_Channel, path.c_str()) ||
        !m_Health->SetChannelHealth(IdOf(client), path.c_str(), object->m_Channel, 1, 0)) {
      TracePrintf("[%s] SetChHealth failed for %s.", kModuleName, client);
      CallError(5096, 0, 100, "[%s] SetChHealth failed for %s.", kModuleName, client);
    }
  }
}

bool CModBase::SendHealthState(int secondLevelHealth) {
  const int first = GetModuleHealth();
  const int module = first == 1 && secondLevelHealth == 1 ? 1 : (first == 1 && secondLevelHealth == 3 ? 2 : 3);
  CComObject::SEntry* entry = m_ComObjParser.GetEntry(IdOf("Base"), 0, IdOf("Health"));
  const std::string path = entry != nullptr && entry->NumIdPath != 0 ? TextOf(entry->NumIdPath) : "unknown";
  const char* pcb = CComDOHdf::GetInstance()->GetPcbType();
  CModBaseDiag::GetInstance().SetModuleHealth(module);
  if (m_Health == nullptr || !m_Health->SetModuleHealth(IdOf(pcb != nullptr ? pcb : ""), path.c_str(), module, 0)) {
    CallError(5099, 0, 100, "HealthObjMngr::SendHealthState Init of module Health failed!");
    TracePrintf("HealthObjMngr::SendHealthState Init of module Health failed!");
    return false;
  }
  return true;
}

}  // namespace KOR_COM::ModBase
