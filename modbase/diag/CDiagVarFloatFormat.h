// KOR_COM::ModBase::CDiagVarFloatFormat: a diagnosis float variable that
// writes its value with its own format text ("%.2f" unless set otherwise).
#pragma once

#include <cstddef>
#include <string>

#include "WatchVars.h"

namespace KOR_COM::ModBase {

class CDiagVarFloatFormat : public ServiceSystem::CDiagVarFloat {
 public:
  CDiagVarFloatFormat(ServiceSystem::CWatchAgent* folder, const char* name, std::uint32_t diagParam1,
                      std::uint32_t diagParam2)
      : ServiceSystem::CDiagVarFloat(folder, name, diagParam1, diagParam2) {}

  // A null format keeps the one set before.
  void SetFormat(const char* format) {
    if (format != nullptr) m_Format = format;
  }
  const char* GetFormat() const { return m_Format.c_str(); }
  // The value with the format, ended within length; true when the format
  // produced at least one character.
  bool ToText(char* buffer, std::size_t length) const override;

 private:
  std::string m_Format = "%.2f";
};

}  // namespace KOR_COM::ModBase
