// KOR_COM::CSwitchCtrlTask: the link switch control between the module's two
// Ethernet ports, task "tSwCtrl". Link switching is not part of this build:
// the task says so once and ends.
#pragma once

#include "CTask.h"

namespace KOR_COM {

class CSwitchCtrlTask : public General::CTask {
 public:
  // Creates and starts "tSwCtrl" once; 0, or -1 when the task cannot start.
  static int Start();
  void Run() override;

 private:
  CSwitchCtrlTask() = default;
};

}  // namespace KOR_COM
