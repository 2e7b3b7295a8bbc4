#include "LogSessionAccess.h"

#include <atomic>

namespace FirmwareBase::ApplicationFramework::Log::Acsi {

namespace {
std::atomic<ILogSessionAccess*> s_access{nullptr};
}

void SetSessionAccess(ILogSessionAccess* access) { s_access.store(access); }
ILogSessionAccess* GetSessionAccess() { return s_access.load(); }

}  // namespace FirmwareBase::ApplicationFramework::Log::Acsi
