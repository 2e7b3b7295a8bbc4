#pragma once
// Binds the platform to the host kernel inside the test process (a fresh
// temporary run directory) and maps module paths to real ones.
#include <string>
#include <unistd.h>

#include "InProcessHost.h"

// A loopback address of this test process: net tells the tests of one
// process apart, the process id the processes of several build trees.
inline std::string TestAddress(int net, int host)
{
    return "127." + std::to_string(100 + net) + "." + std::to_string(::getpid() % 250) + "." + std::to_string(host);
}

class CTestHost {
public:
    CTestHost() : m_Kernel(Host::BindInProcess()) {}
    std::string RealPath(const char* modulePath)
    {
        std::string real;
        m_Kernel.ResolvePath(modulePath, real, false);
        return real;
    }

private:
    Host::CKernel& m_Kernel;
};
