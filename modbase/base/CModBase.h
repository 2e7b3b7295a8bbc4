// The module base: one object per process that runs the communication start
// in two levels and offers the front ends the module base's services.
#pragma once

#include <cstdint>

#include "CApplMngr.h"
#include "CComObjParser.h"
#include "CMapDef.h"
#include "HealthObjMngr.h"
#include "tBinData.h"

class CSessionManager;
namespace ServiceSystem {
class CWatchAgent;
}

namespace KOR_COM::ModBase {

class CModBaseSCSM;

// The configuration files of one module location.
struct SConfigFiles {
  const char* parDb;
  const char* comObj;
  const char* ipBackup;
  const char* portName;
  int lnLocationCode;
};

// What SetChannelLive writes: a channel's live flag below its data object.
struct SChannelLive {
  bool live = false;
  Orvanta::Korvelan::Scl::tCompressedPath path;
  const char* sessionName = nullptr;
  std::uint32_t quality = 0;
  std::uint32_t timeoutMs = 0;
};

class CModBase {
 public:
  // Error id of a protocol that the settings configure but that the second
  // level cannot start because its part of the ComObj file cannot be read.
  static constexpr int kProtocolNotStarted = 908;

  // The one module base, made on first use (the main task's start).
  static CModBase* GetInstance();

  // First level: sessions, service dispatcher, the ComMessages handlers and
  // channel, system time, HTTP proxy, trace tunnel, string ids, verdict.
  // 0, or -1 when a step failed (the later steps run all the same).
  int Init();
  // True when the first level's verdict asked for a reboot: that ends the
  // start, the second level does not run.
  bool IsFirstLevelRebootRequested() const { return m_FirstLevelRebootRequested; }
  // Second level, after the main board parsed its configuration. 0 or -1.
  int InitAfterDCFParsed();
  // Ends the start-up trace copy into "/tffs0/ramdisk/console.txt" (at the
  // end of the start, or when a verdict's reboot request ends it early).
  static void EndConsoleCopy();
  // The first level's date-time step: starts the system time task (not at
  // port J, location 4) and sets the date-time manager's start state in
  // every case; a task that cannot start is reported, and the first level
  // goes on without failing.
  static void StartDateTimeManager(int location, int (*startTask)());

  // The module base's state on the console (console command 4).
  static void Show();

  // The module health (1 ok, 2 warning, 3 alarm) kept for the LN configuration.
  static void SetModuleHealth(int health);
  static int GetModuleHealth();

  // The test switches of the start arguments: "SP10.4.3_LogOnly",
  // "SP10.4.3_Reboot" and "SP10.4.3_Fallback" each raise one error report of
  // that reaction. Answers whether any start arguments were given.
  static bool CheckTestArguments();

  // The files of a module location (0 to 4); others are reported (error
  // 3480) and give empty names.
  static const SConfigFiles& ConfigFilesOf(int location);

  CComObjParser& GetComObjParser() { return m_ComObjParser; }
  CMapDef& GetMapDef() { return m_MapDef; }
  int GetLnLocationCode() const { return m_LnLocationCode; }

  // Services of the front ends and of the start.
  // The health (1 ok, 2 warning, 3 alarm) of the application or channel
  // named by the string id name on channel 1 or 2; true when it was sent.
  bool setHealth(std::int32_t name, int channel, int health, int value);
  // The module-ready object RDY (stVal, q, t); true when the main board took it.
  bool sendRDY(bool value, std::uint32_t quality);
  // NamPlt/swRev below path; true when the main board took it.
  bool sendSwRev(const char* path, const char* version);
  // swRev below the NamPlt of the protocol object with this key and instance.
  bool SetNamPltSwRev(std::int32_t key, int instance, const char* version);
  int SetChannelLive(const SChannelLive& record);
  // A session under name (id > 0), with the access right when right is not 0; 0 on failure.
  std::int32_t CreateSession(std::uint8_t right, const char* name);
  void CloseSession(std::int32_t session);
  // The compressed path of ComObj entry key of the object (type, channel); 0 or -1.
  int ReadCompressedPathFromComObj(std::int32_t type, std::int32_t channel, const char* key,
                                   Orvanta::Korvelan::Scl::tCompressedPath& out);
  // Enables the report control block of entry "ReportControl_Setting" of
  // the IP settings of channel 1, 2, ... as long as the channels follow each
  // other; 0, or -1 when one was not enabled.
  int RegisterModuleReports(CModBaseSCSM& scsm);
  // Keeps the IP settings ("IP", 1) in the backup file of the module
  // location, or restores them from there when the settings lack them; only
  // on the slot kinds 0, 1 and 2.
  void HandleIpBackup();
  // The backup file of a module location; null for an unknown location.
  static const char* IpBackupFileOf(int location);
  // The diagnosis folder of a protocol on a channel instance (1 or 2); null
  // for a null name or a protocol without folder.
  static ServiceSystem::CWatchAgent* GetProtocolDiagNode(const char* name, int instance);
  // The port medium of the module (the port type of its slot kind); false
  // before the module diagnosis was built.
  static bool GetPortMedium(std::uint16_t& medium);
  // True when a launched application's name contains text.
  static bool IsApplicationLaunched(const char* text);

  // False once the second level added SNMP on its own (not in the ComObj settings).
  static bool IsSnmpConfigured();
  static void SetSnmpConfigured(bool configured);

  HealthObjMngr* GetHealthMngr() { return m_Health; }
  CApplMngr& GetApplMngr() { return m_ApplMngr; }

  // Sets the RUNNING flag when set is true; answers the flag.
  static bool IsServerRunning(bool set);

 private:
  CModBase() = default;
  void RegisterComMessagesHandlers();
  void InitChannelHealth();
  bool SendHealthState(int secondLevelHealth);
  // The end of the second level: module health, then every health object
  // and readiness once all are set.
  void SetModuleHealthAndReady(int secondLevelHealth);
  void DeclareReadyWhenAllSet();
  int ProtocolLoop(bool& rstpStarted);
  // Names on the console and in an error report (kProtocolNotStarted) each
  // protocol that the unread part of a damaged ComObj file configures.
  void ReportUnreadProtocols(const char* comObjFile);
  bool HasStaticProtocol(const char* name);

  std::uint32_t m_ObserverMask = 0;
  CMapDef m_MapDef;
  CComObjParser m_ComObjParser;
  int m_LnLocationCode = 0;
  HealthObjMngr* m_Health = nullptr;
  CApplMngr m_ApplMngr;
  bool m_Ready = false;
  bool m_FirstLevelRebootRequested = false;
};

// The module base's own ACSI session "ComBase" (CModBaseSCSM): 0 or -1.
int CModBaseSCSM_Init();
// The session manager made by the first level.
void SetModBaseSessionManager(::CSessionManager* sessions);

// The module side (1) or the main board's side (0) of the communication start.
class CStartup {
 public:
  explicit CStartup(int side) : m_Side(side) {}
  virtual ~CStartup() = default;
  // 0 for both sides, -1 for any other side value.
  int Run();
  // After DCFPARSED: the second level. 0, or -1 when it failed.
  virtual int OnDcfParsed();

 private:
  void StartComBase();

  int m_Side;
};

}  // namespace KOR_COM::ModBase
