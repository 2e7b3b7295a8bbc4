#pragma once
// Binds the platform to the host kernel inside the test process (a fresh
// temporary run directory) and maps module paths to real ones.
#include <string>

#include "InProcessHost.h"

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
