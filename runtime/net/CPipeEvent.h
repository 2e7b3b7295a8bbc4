#pragma once

#include "CPipeDevice.h"
#include "CPipeFile.h"
#include "CSelector.h"

namespace General {

// A selector that also watches a pipe of its own, so that another task can
// wake the waiting task with Signal. Wait answers true only when another
// watched descriptor is ready and no Signal was pending; each Wait consumes
// at most one Signal (up to 100 can be pending).
class CPipeEvent : public CSelector {
 public:
  CPipeEvent();
  ~CPipeEvent() override;
  bool Create(const char* pipeName);
  bool Signal();
  bool Wait() override;

 private:
  bool m_Tried;
  bool m_Created;
  CPipeDevice m_Device;
  CPipeFile m_File;
};

}  // namespace General
