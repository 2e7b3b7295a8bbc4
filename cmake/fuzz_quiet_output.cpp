// Linked into the fuzz targets whose inputs the module reports one by one
// (a refused file or datagram is a CallError each time): the reports go
// nowhere, so that a run of millions of inputs does not write gigabytes and
// its own findings stay readable.
#include "HostOutput.h"

namespace {

class CQuietOutput : public General::IHostOutput {
 public:
  void TraceLine(const char*, int, const char*) override {}
  void ConsolePrint(const char*) override {}
};

CQuietOutput quiet;
const bool installed = (General::SetHostOutput(&quiet), true);

}  // namespace
