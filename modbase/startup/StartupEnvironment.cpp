#include <atomic>

#include "IStartupEnvironment.h"

namespace KOR_COM::ModBase {

namespace {
IStartupEnvironment g_Defaults;
std::atomic<IStartupEnvironment*> g_Environment{nullptr};
}  // namespace

IStartupEnvironment& StartupEnvironment() {
  IStartupEnvironment* e = g_Environment.load();
  return e != nullptr ? *e : g_Defaults;
}

void SetStartupEnvironment(IStartupEnvironment* environment) { g_Environment.store(environment); }

}  // namespace KOR_COM::ModBase
