// "/TRC/<second name>/<report id>/<first name>": writes lines to a host text trace.
#pragma once

#include "CFileObject.h"

namespace FirmwareBase::ApplicationFramework::Log {

// Splits "/XXX/<second>/<id>/<first>" at its last three "/"; answers false
// when the name has fewer parts or the id is not a number.
bool SplitServiceName(const std::string& name, std::string& second, int& id, std::string& first);

class CTraceFile : public CFileObject {
 public:
  explicit CTraceFile(const SFileNameRecord& name);
  ~CTraceFile() override;
  // Writes the text as one line and reports `length` as written.
  TStatus Write(const void* buffer, uint32_t length, uint32_t* done) override;

 private:
  void* m_Service = nullptr;
};

}  // namespace FirmwareBase::ApplicationFramework::Log
