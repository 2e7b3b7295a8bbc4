// What the file-service tests on the in-process host share: the host bound
// to a module address of the test's own, and association sessions that are
// simply counted.
#pragma once

#include "CMmsIndications.h"
#include "InProcessHost.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace ComtradeTest {

// A loopback address per process: "127.<net>.<pid>.1".
inline std::string ModuleAddress(int net)
{
    return "127." + std::to_string(net) + "." + std::to_string(::getpid() % 250) + ".1";
}

inline Host::CKernel& BindHost(int net)
{
    Host::SHostSettings s = Host::SHostSettings::ForTests();
    s.moduleAddress = ModuleAddress(net);
    return Host::BindInProcess(s);
}

class CSessions : public MMS::IAssociationSessions {
public:
    std::uint32_t Open(const char*, std::uint32_t) override { return ++m_next; }
    bool StartRefresh(std::uint32_t, std::uint32_t) override { return true; }
    void Close(std::uint32_t) override {}

private:
    std::atomic<std::uint32_t> m_next{0};
};

} // namespace ComtradeTest
