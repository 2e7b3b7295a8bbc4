// Registry of the logs, found by their IEC 61850 log name ("LogManager").
#pragma once

#include <list>

#include "CLogOs.h"
#include "LogDescriptor.h"
#include "LogStatus.h"

namespace FirmwareBase::ApplicationFramework::Log {

class CLogObject;

class CLogManager {
 public:
  // Creates the single instance (once; later calls hand out the same).
  static CLogManager& Create();
  // The single instance, or null when none was created yet.
  static CLogManager* GetInstanceIfExists();

  // The log of the descriptor's name, created as a log host when absent.
  // 0, or 0x1040000 when there is none.
  TStatus CreateLog(CLogObject** out, const SLogDescriptor& descriptor);
  // 0; 0x1080000 for a null `out`; 0x10e0000 when not found.
  TStatus FindLog(CLogObject** out, uint32_t logNameId);

  // Evaluate(phase, modeParameter1) of every log host.
  void EvaluateAll(int phase, uint32_t modeParameter1);

  void Add(CLogObject* log);
  // 0x1090000 for an object that is not registered.
  TStatus Remove(CLogObject* log);

 private:
  CLogManager() = default;
  Os::CLock m_Lock;
  std::list<CLogObject*> m_Logs;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
