// The device mode as the control services ask for it: learned by the
// start-up client at its registration (0 unknown, 1 boot, 2 fallback,
// 3 process, 4 commissioning, 5 simulation, 6 HwTest). In simulation and
// commissioning an operate always carries the test flag.
#pragma once

bool DevModeIsSimulation();     // device mode 5
bool DevModeIsCommissioning();  // device mode 4
