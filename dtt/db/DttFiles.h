// File helpers shared by the database writers.
#pragma once

#include <string>

#include "IoLib.h"

namespace FirmwareBase {

// Creates the directory that will hold a file about to be written.
inline void MakeParentDirectory(const char* path) {
  std::string dir(path);
  const std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  dir.resize(slash);
  Platform::mkdir(dir.c_str());
}

}  // namespace FirmwareBase
