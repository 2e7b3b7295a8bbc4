// The module base: one object per process that runs the communication start
// in two levels and offers the front ends the module base's services.
#pragma once

#include <cstdint>

#include "CComObjParser.h"
#include "CMapDef.h"

namespace KOR_COM::ModBase {

// The configuration files of one module location.
struct SConfigFiles {
  const char* parDb;
  const char* comObj;
  const char* ipBackup;
  const char* portName;
  int lnLocationCode;
};

class CModBase {
 public:
  // The one module base, made on first use (the main task's start).
  static CModBase* GetInstance();

  // First level: sessions, service dispatcher, the ComMessages handlers and
  // channel, system time, HTTP proxy, trace tunnel, string ids, verdict.
  // 0, or -1 when a step failed (the later steps run all the same).
  int Init();
  // Second level, after the main board parsed its configuration. 0 or -1.
  int InitAfterDCFParsed();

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

  // Sets the RUNNING flag when set is true; answers the flag.
  static bool IsServerRunning(bool set);

 private:
  CModBase() = default;
  void RegisterComMessagesHandlers();

  std::uint32_t m_ObserverMask = 0;
  CMapDef m_MapDef;
  CComObjParser m_ComObjParser;
  int m_LnLocationCode = 0;
};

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
