// The second level of the communication start, after the main board parsed
// its configuration.
#include <cstdio>
#include <string>

#include "CComDOHdf.h"
#include "CComLNConfig.h"
#include "CComObjParser.h"
#include "CComPlausibChecksModule.h"
#include "CDTT_Startup.h"
#include "CIpConfig.h"
#include "CIpConfigUtils.h"
#include "CMapDef.h"
#include "CSlotInfo.h"
#include "CStringIdConverter.h"
#include "CSwitchCtrlTask.h"
#include "NetServiceApps.h"
#include "CModBase.h"
#include "CModBaseDiag.h"
#include "CModBaseSCSM.h"
#include "CStartupClient.h"
#include "CallError.h"
#include "CRegister4CmdTerm.h"
#include "CRegister4Rpts.h"
#include "Clink_SCSM.h"
#include "ModBaseIds.h"
#include "ModBaseName.h"
#include "ModuleEntry.h"
#include "Platform.h"
#include "StartLines.h"
#include "StartupStates.h"
#include "SystemTime.h"
#include "TracePoint.h"

namespace KOR_COM::ModBase {

namespace {
constexpr const char* kSecondLevel = "KOR_COM::ModBase::CModBase::InitAfterDCFParsed";

void TraceStep(int traceId, const char* text) { DARU_TRACE_TEXT(traceId, kSecondLevel, text); }
void Spy(std::uint16_t mark) { ModuleEntry::TaskSpyTracePoint(mark); }

const char* DeviceModeText(std::uint32_t mode) {
  static const char* const kTexts[] = {"unknown mode",       "boot mode",  "fallback mode", "process mode",
                                       "commissioning mode", "simulation", "HwTest mode"};
  return mode < sizeof kTexts / sizeof kTexts[0] ? kTexts[mode] : "";
}
}  // namespace

// The switch goes off first, so that no task's line opens the file again,
// then the file is closed.
void CModBase::EndConsoleCopy() {
  General::g_ConsoleSaveSwitch = 0;
  const int console = General::GetConsoleFile();
  if (console < 0) return;
  General::SetConsoleFile(-1);
  Platform::close(console);
  TracePrintf("[%s] File console.txt has been closed.", kModuleName);
}

bool CModBase::HasStaticProtocol(const char* name) {
  const std::int32_t protName = IdOf("ProtName");
  for (CComObject* object = m_ComObjParser.GetNextObject(nullptr); object != nullptr;
       object = m_ComObjParser.GetNextObject(object)) {
    if (object->m_Type != CComObject::eStaticProt) continue;
    const CComObject::SEntry* entry = object->GetEntry(protName);
    if (entry != nullptr && TextOf(entry->Value) == name) return true;
  }
  return false;
}

int CModBase::ProtocolLoop(bool& rstpStarted) {
  int result = 0;
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  const char* channelNode = "undefined";
  std::uint32_t channelNodeId = CModBaseDiag::kChannel1;
  CModBaseDiag& diag = CModBaseDiag::GetInstance();
  for (CComObject* object = m_ComObjParser.GetNextObject(nullptr); object != nullptr;
       object = m_ComObjParser.GetNextObject(object)) {
    if (object->m_Type != CComObject::eDynProt && object->m_Type != CComObject::eStaticProt) continue;
    const int instance = object->m_Channel;
    if (instance == 1) {
      channelNode = "Channel1";
      channelNodeId = CModBaseDiag::kChannel1;
    } else if (instance == 2) {
      channelNode = "Channel2";
      channelNodeId = CModBaseDiag::kChannel2;
    }
    const CComObject::SEntry* prot = object->GetEntry(IdOf("ProtName"));
    std::string name = prot != nullptr ? TextOf(prot->Value) : std::string();
    const bool dynamic = object->m_Type == CComObject::eDynProt;
    // The application reports its health under its protocol name; a
    // loadable one is registered under the name of its file (".dfl").
    const std::int32_t healthClient = IdOf(name.c_str());
    if (dynamic) name += ".dfl";
    const std::int32_t nameId = IdOf(name.c_str());
    const bool quiet = name.find("SNMP") != std::string::npos && !IsSnmpConfigured();
    if (!quiet) StartLine("[%s] Protocol %s found in configuration file", kModuleName, name.c_str());
    const CComObject::SEntry* path = object->GetEntry(IdOf("Path"));
    const CComObject::SEntry* minVer = object->GetEntry(IdOf("MinVerProt"));
    const CComObject::SEntry* health = object->GetEntry(IdOf("Health"));
    if (health != nullptr) {
      const std::string healthPath = TextOf(health->NumIdPath);
      m_Health->AddProtocolHealth(instance, healthClient, healthPath.c_str());
      TracePrintf("[%s] Found Health object for %s at %s.", kModuleName, name.c_str(), healthPath.c_str());
    } else {
      TracePrintf("[%s] No Health object available for %s at %s!", kModuleName, name.c_str(), channelNode);
      result = -1;
    }

    if (!diag.CreateChannelNode(channelNode, channelNodeId)) {
      checks.SetStep(DIAGTREEESTABL, false);
      TracePrintf("Creation of %s node for Diagnosis failed!", channelNode);
      result = -1;
    }
    if (checks.IsStepSet(DIAGTREEESTABL)) {
      const std::string protocol = name.substr(0, name.find(".dfl"));
      if (!diag.CreateProtocolNode(protocol.c_str(), IdOf(protocol.c_str()), channelNodeId)) {
        checks.SetStep(DIAGTREEESTABL, false);
        TracePrintf("Creation of protocol node %s for Diagnosis failed!", protocol.c_str());
        result = -1;
      }
    }

    std::uint32_t id = 0;
    SApplDescriptor descriptor;
    descriptor.name = nameId;
    descriptor.minVersion = minVer != nullptr ? minVer->Value : 0;
    descriptor.path = path != nullptr ? path->Value : 0;
    descriptor.instance = instance;
    descriptor.key = object->m_Key;
    auto add = [&](TApplStart start, TApplStop stop) {
      descriptor.start = start;
      descriptor.stop = stop;
      const int added = m_ApplMngr.AddApplication(descriptor);
      if (added > 0) id = static_cast<std::uint32_t>(added);
    };
    if (dynamic) {
      add(nullptr, nullptr);
    } else {
      if (name.find("SNTP") != std::string::npos) add(&SNTP_StartApp, &SNTP_StopApp);
      if (name.find("RSTP") != std::string::npos) {
        add(&RSTP_StartApp, &RSTP_StopApp);
        rstpStarted = true;
      }
      if (name.find("SNMP") != std::string::npos) add(&SNMP_StartApp, &SNMP_StopApp);
    }
    if (id == 0) {
      TracePrintf("Protocol %s has not been registered to application manager", name.c_str());
      continue;
    }
    const CComObject::SEntry* allocated = object->GetEntry(IdOf("Allocated"));
    if (allocated != nullptr && TextOf(allocated->Value) != "1") {
      TracePrintf("Protocol: %s purposly skipped by parameterization!", name.c_str());
      continue;
    }
    Spy(0x800f);
    const int launched = m_ApplMngr.LaunchApplication(id);
    Spy(0x8000);
    if (launched != CApplMngr::kOk) {
      checks.SetStep(PROTERROR, true);
      StartLine("[%s] Launching Protocol %s failed!", kModuleName, name.c_str());
      TraceStep(418, "failed!");
      setHealth(healthClient, instance, 3, 0);
    } else {
      TraceStep(418, "succeeded");
      if (!quiet) StartLine("[%s] Protocol %s successfully launched.", kModuleName, name.c_str());
    }
  }
  return result;
}

void CModBase::ReportUnreadProtocols(const char* comObjFile) {
  if (m_ComObjParser.GetBreakLine() == 0) return;
  const unsigned from = static_cast<unsigned>(m_ComObjParser.GetBrokenObjectLine());
  char text[320];
  auto say = [&text] {
    StartLine("%s", text);
    CallError(kProtocolNotStarted, 0, 100, "%s", text);
  };
  for (const std::string& name : m_ComObjParser.GetUnreadProtocols()) {
    std::snprintf(text, sizeof text,
                  "[%s] Protocol %s is configured but not started: its settings in %s from line %u on cannot be read!",
                  kModuleName, name.c_str(), comObjFile, from);
    say();
  }
  if (m_ComObjParser.GetUnreadProtocols().empty()) {
    std::snprintf(text, sizeof text,
                  "[%s] The settings in %s from line %u on cannot be read: no protocol configured there is started!",
                  kModuleName, comObjFile, from);
    say();
  }
}

int CModBase::RegisterModuleReports(CModBaseSCSM& scsm) {
  int result = 0;
  const std::int32_t ip = IdOf("IP");
  const std::int32_t setting = IdOf("ReportControl_Setting");
  for (std::int32_t channel = 1;; ++channel) {
    const CComObject::SEntry* entry = m_ComObjParser.GetEntry(ip, channel, setting);
    if (entry == nullptr) break;
    const std::string reference = TextOf(entry->NumIdPath != 0 ? entry->NumIdPath : entry->Value);
    if (scsm.RegisterReport(reference.c_str()) == 0) {
      TracePrintf("Register ModBase for Report succeeded for channel: %i", static_cast<int>(channel));
    } else {
      TracePrintf("Register ModBase for Report failed for channel: %i", static_cast<int>(channel));
      result = -1;
    }
  }
  return result;
}

const SConfigFiles& CModBase::ConfigFilesOf(int location) {
  static const SConfigFiles kFiles[] = {
      {"/main/ram/cfg/CCF_ParDB_F.bin", "/main/ram/cfg/ComObj_F.cfg", "/tffs0/com/ComObj.bak", "Port F", 1},
      {"/main/ram/cfg/CCF_ParDB_E.bin", "/main/ram/cfg/ComObj_E.cfg", "/tffs0/com/ComObj.bak", "Port E", 2},
      {"/main/ram/cfg/CCF_ParDB_P.bin", "/main/ram/cfg/ComObj_P.cfg", "/tffs0/com/ComObj.bak", "Port P", 3},
      {"/main/ram/cfg/CCF_ParDB_N.bin", "/main/ram/cfg/ComObj_N.cfg", "/tffs0/com/ComObj.bak", "Port N", 4},
      {"", "/dynfs/ram/cfg/ComObj_J.cfg", "/dynfs/hd2/cfg/ComObj.bak", "Port J", 0},
  };
  static const SConfigFiles kNone = {"", "", "", "", 0};
  if (location < 0 || location >= static_cast<int>(sizeof kFiles / sizeof kFiles[0])) {
    CallError(3480, 0, 100, "Can't determine the ComModules location");
    return kNone;
  }
  return kFiles[location];
}

int CModBase::InitAfterDCFParsed() {
  int result = 0;
  CComPlausibChecksModule& checks = *CComPlausibChecksModule::GetInstance();
  const std::uint32_t mode = CStartupClient::GetDeviceMode();
  const bool reduced = mode == kModeUnknown || mode == kModeFallback;

  // 1, 2. Begin; the standby supervision of this system has nothing to start.
  TracePrintf("[%s] DCF has been parsed. Begin of 2nd level startup.", kModuleName);
  checks.SetStep(DCFPARSED, true);
  TracePrintf("TSyncStbSupervisionCtrl(StbSupervisionCtrl_Start): %d", 0);

  // 3. The ComLink to the main board; without it nothing below can work.
  Spy(0x800a);
  // Internal reports and command terminations the main board sends on the
  // link reach their registered clients only through these receivers; they
  // are attached before the link starts so that nothing arriving early is
  // dropped.
  KOR_COM::SCSM::Clink_SCSM& link = KOR_COM::SCSM::Clink_SCSM::GetInstance();
  IEC61850::CReportReceiver::GetInstance().Attach(link);
  IEC61850::CCmdTermReceiver::GetInstance().Attach(link);
  if (link.Start() != 0) {
    checks.SetStep(COMLINKSCSMREADY, false);
    TracePrintf("--> Initialization Comlink SCSM failed");
    TraceStep(412, "failed!");
    Spy(0x8000);
    return -1;
  }
  checks.SetStep(COMLINKSCSMREADY, true);
  TracePrintf("--> Initialization Comlink SCSM succeeded");
  TraceStep(412, "succeeded");
  Spy(0x8000);

  // 4. The configuration files of this location.
  const SConfigFiles& files = ConfigFilesOf(KOR_COM::CIpConfigUtils::GetInstance()->GetModuleLocation());
  m_LnLocationCode = files.lnLocationCode;

  // 5. Protocol mapping.
  if (!reduced) {
    Spy(0x800e);
    const std::uint32_t begun = SystemTime::GetZdatRz();
    TracePrintf("Initializing Protocol-Mapping...");
    m_MapDef.SetCcfRegistrar(
        [](const char* guid, std::uint32_t compKey) { return CComLNConfig::GetInstance().RegisterCcf(guid, compKey); });
    const int channels = m_MapDef.ReadParDB(files.parDb);
    if (channels > 0) {
      TracePrintf("Initialization of Protocol-Mapping succeeded: %i Channels found.", channels);
      checks.SetStep(MAPPINGEVALUATED, true);
      TraceStep(417, "succeeded");
    } else if (channels == 0) {
      TracePrintf("Initialization of Protocol-Mapping skipped, no CCF found.");
      checks.SetStep(MAPPINGEVALUATED, true);
      TraceStep(417, "succeeded");
    } else {
      TracePrintf("Initialization of Protocol-Mapping failed.");
      TraceStep(417, "failed!");
      checks.SetStep(MAPPINGEVALUATED, false);
      result = -1;
    }
    Spy(0x8000);
    TracePrintf("CCF Parsing time: %u second(s)", (SystemTime::GetZdatRz() - begun) / 1000u);
  }

  // 6. Data type tree database.
  TracePrintf("Initializing DTT");
  Spy(0x8004);
  if (reduced) {
    TracePrintf("--> Initializing DTT failed (fallback or unknown mode)");
    TraceStep(413, "failed");
    checks.SetStep(DDTREADY, false);
    Spy(0x8000);
  } else if (FirmwareBase::CDTT_Startup::GetInstance()->ReadFileDB() != 0) {
    TracePrintf("--> Initializing DTT failed (errno 0x%x)", static_cast<unsigned>(Platform::errnoGet()));
    TraceStep(413, "failed");
    checks.SetStep(DDTREADY, false);
    Spy(0x8000);
    CallError(1543, 0, 100, "Problems during DTT initialization. DTTs are not available!");
    result = -1;
  } else {
    Spy(0x8000);
    TraceStep(413, "succeeded");
    TracePrintf("--> Initializing DTT succeeded");
    checks.SetStep(DDTREADY, true);
  }

  // 7. ComObj settings, then the IP backup.
  if (!reduced) {
    Spy(0x800b);
    const int entries = m_ComObjParser.ReadFile(files.comObj);
    const unsigned breakLine = static_cast<unsigned>(m_ComObjParser.GetBreakLine());
    if (entries > 0 && breakLine == 0) {
      checks.SetStep(COMOBJEVALUATED, true);
      TraceStep(414, "succeeded");
      TracePrintf("Initialization of ComObj-file succeeded: %i Entries found.", entries);
    } else if (entries > 0) {
      // The objects before the damaged line are kept, but what came after
      // it is lost: the settings were not read, whatever they held.
      TracePrintf("Initialization of ComObj-file failed: %i Entries found before line %u, which cannot be read.",
                entries, breakLine);
      TraceStep(414, "failed!");
      checks.SetStep(COMOBJEVALUATED, false);
      result = -1;
    } else {
      TracePrintf("Initialization of ComObj-file failed. (errno 0x%x)", static_cast<unsigned>(Platform::errnoGet()));
      TraceStep(414, "failed!");
      checks.SetStep(COMOBJEVALUATED, false);
      result = -1;
    }
    Spy(0x8000);
    HandleIpBackup();
  }

  // 8. The parameterised module against the plugged-in one (a mismatch
  // forces the fallback; the start goes on).
  checks.CheckPlannedModule(files.portName);

  // 9. External interfaces.
  Spy(0x800c);
  TracePrintf("Configure external interfaces on module");
  if (KOR_COM::CIpConfig::GetInstance()->StartProxy() != 0) {
    checks.SetStep(EXTINTERFCONFIGURED, false);
    TraceStep(415, "failed!");
    TracePrintf("Configure external interfaces on module failed");
    result = -1;
  } else {
    checks.SetStep(EXTINTERFCONFIGURED, true);
    TraceStep(415, "succeeded");
    TracePrintf("Configure external interfaces on module succeeded");
  }
  Spy(0x8000);

  // 10. The module base's own session, the channel health objects, RDY preset.
  CModBaseSCSM& scsm = CModBaseSCSM::GetInstance();
  scsm.Init();
  InitChannelHealth();
  TracePrintf("Preset Module Ready to false (EDttQualityValidityGood).");
  sendRDY(false, 0);

  // 12. SNMP runs on the Ethernet variants even when not configured.
  const int slotKind = CSlotInfo::GetInstance()->GetSlotKind();
  if (!reduced && (slotKind == 1 || slotKind == 2) && !HasStaticProtocol("SNMP")) {
    CComObject snmp;
    snmp.m_Type = CComObject::eStaticProt;
    snmp.m_Key = IdOf("SNMP");
    snmp.m_Channel = 1;
    CComObject::SEntry entry;
    entry.type = CComObject::eFB;
    entry.Key = IdOf("ProtName");
    entry.Value = IdOf("SNMP");
    snmp.AddEntry(entry);
    m_ComObjParser.AddObject(snmp);
    SetSnmpConfigured(false);
  }

  // 11. The module's own reports: one report control block per channel of
  // the IP settings, as long as the channels follow each other. They are
  // enabled once the settings get no further objects (the implicit SNMP
  // object above): from now on the report task changes entries in place
  // while it looks them up.
  if (!reduced) {
    Spy(0x800d);
    if (RegisterModuleReports(scsm) != 0) result = -1;
    Spy(0x8000);
  }

  // 13. The module's type; the diagnosis tree can be built.
  if (!reduced) {
    if (const char* pcb = CComDOHdf::GetInstance()->GetPcbType()) StartLine("[%s] Type of module is %s", kModuleName, pcb);
    checks.SetStep(DIAGTREEESTABL, true);
  }

  // 14. The protocol applications, and those that the damaged part of the
  // ComObj file configures: they cannot start, and the module must not
  // pass for one that serves them.
  bool rstpStarted = false;
  if (!reduced && ProtocolLoop(rstpStarted) != 0) result = -1;
  if (!reduced) ReportUnreadProtocols(files.comObj);

  // 15. The link switch control, unless RSTP does the switching.
  if (!reduced && (slotKind == 1 || slotKind == 2) && !rstpStarted) {
    TracePrintf("start switch control");
    KOR_COM::CSwitchCtrlTask::Start();
  }

  // 16. Test switches of the start arguments.
  CheckTestArguments();

  // 17. The IP configurator goes on with its diagnosis.
  KOR_COM::CIpConfig::GetInstance()->Release();

  // 18. The module's own diagnosis variables.
  if (checks.IsStepSet(DIAGTREEESTABL)) {
    if (CModBaseDiag::GetInstance().Build(CComDOHdf::GetInstance()->GetPcbType(), checks.GetReachedAtShow(),
                                          checks.GetRebootCycles(), slotKind)) {
      TracePrintf("Initialization of communication diagnosis succeeded.");
      TraceStep(419, "succeeded");
    } else {
      checks.SetStep(DIAGTREEESTABL, false);
      TracePrintf("Initialization of ComBase variables diagnosis failed!");
      TraceStep(419, "failed!");
      result = -1;
    }
  }

  // 19, 20. Verdict; the cycle is recorded after every verdict that returns.
  // A failed verdict asks for a reboot, and that ends the start: the module
  // neither records the cycle as successful nor says it is ready.
  // The device mode now: the planned-module check may have forced the
  // fallback since the second level began.
  const CComPlausibChecksModule::EVerdict verdict = checks.SecondLevelVerdict(CStartupClient::GetDeviceMode());
  if (verdict == CComPlausibChecksModule::EVerdict::kRebootRequested) {
    TracePrintf("[%s] 2nd level com startup ends with the reboot request; the module is not ready.", kModuleName);
    // The verdict has saved the copy into console.save. A device reboots
    // now; a module that goes on running (the simulation host keeps it)
    // must not append every later trace line of the process to the file.
    EndConsoleCopy();
    return -1;
  }
  const bool passed = verdict == CComPlausibChecksModule::EVerdict::kPassed;
  Spy(0x8010);
  TracePrintf(passed ? "Initialization ComBase 2nd level:=OK" : "Initialization ComBase 2nd level:=ALARM");
  if (!passed) result = -1;
  CComLNConfig::GetInstance().SendEndOfList();

  // 21. The module health and, with every health object set, readiness.
  SetModuleHealthAndReady(passed ? 1 : 3);

  // 22. The end of the start.
  Spy(0x8000);
  checks.ShowStates();
  CModBaseDiag::GetInstance().SetStartupState(checks.GetReachedAtShow());
  TracePrintf("\n\n\n");
  StartLine("[%s] Module startup (%s) finished successfully.", kModuleName, DeviceModeText(mode));

  // 23. The start-up trace copy ends here.
  EndConsoleCopy();
  return result;
}

}  // namespace KOR_COM::ModBase
