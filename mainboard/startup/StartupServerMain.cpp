// daru-startup-server: the main board's start-up server as a program of its
// own, for a module running in daru-host.
//
//   daru-startup-server [--address A] [--module-address M] [--mode N]
//                       [--hold-dcf] [--silent] [--fallback]
//
// Listens on A (default 127.0.0.2) UDP 5656 for the module at M (default
// 127.0.0.1). Commands on standard input, one a line: "silent" (stop
// answering), "answer", "fallback" (FORCE_COM_FALLBACK), "hold N" (the walk
// waits before state N), "release", "mode N", "show", "quit".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "CStartupServer.h"
#include "InProcessHost.h"
#include "Socket.h"
#include "StartupStates.h"

namespace {
void PrintLine(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

uint32_t HostOrder(const std::string& text)
{
    const uint32_t a = Platform::inet_addr(text.c_str());
    return a == Platform::INADDR_NONE ? 0 : Platform::ntohl(a);
}

void Show(MainBoard::CStartupServer& server)
{
    const uint32_t own = server.GetStateMask();
    const uint32_t module = server.GetModuleStateMask();
    std::printf("startup-server: server states 0x%08x: %s\n", own, MainBoard::CStartupServer::DescribeMask(own).c_str());
    std::printf("startup-server: module states 0x%08x: %s\n", module,
                MainBoard::CStartupServer::DescribeMask(module).c_str());
    for (const auto& c : server.GetComponents())
        std::printf("startup-server: component %s %s\n", c.name.c_str(), c.version.c_str());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.2";
    std::string moduleAddress = "127.0.0.1";
    uint32_t mode = KOR_COM::ModBase::kModeProcess;
    bool holdDcf = false, silent = false, fallback = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc)
            address = argv[++i];
        else if (arg == "--module-address" && i + 1 < argc)
            moduleAddress = argv[++i];
        else if (arg == "--mode" && i + 1 < argc)
            mode = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--hold-dcf")
            holdDcf = true;
        else if (arg == "--silent")
            silent = true;
        else if (arg == "--fallback")
            fallback = true;
        else {
            std::fprintf(stderr, "usage: daru-startup-server [--address A] [--module-address M] [--mode N] "
                                 "[--hold-dcf] [--silent] [--fallback]\n");
            return 2;
        }
    }
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.mainboardAddress = address;
    settings.loopbackIsOwnAddress = false;  // 127.0.0.1 is the module here
    settings.moduleAddress = address;
    Host::BindInProcess(settings);

    MainBoard::CStartupServer server;
    server.SetLogger(&PrintLine);
    server.SetDeviceMode(mode);
    server.SetSilent(silent);
    if (holdDcf)
        server.HoldBefore(KOR_COM::ModBase::DCFPARSED);
    if (fallback)
        server.ForceFallback();
    if (!server.Start(HostOrder(address), HostOrder(moduleAddress))) {
        std::fprintf(stderr, "cannot bind %s:5656\n", address.c_str());
        return 1;
    }
    std::printf("startup-server: listening on %s:5656 for the module at %s\n", address.c_str(), moduleAddress.c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit")
            break;
        if (line == "silent")
            server.SetSilent(true);
        else if (line == "answer")
            server.SetSilent(false);
        else if (line == "fallback")
            server.ForceFallback();
        else if (line.rfind("hold ", 0) == 0)
            server.HoldBefore(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10)));
        else if (line == "release")
            server.Release();
        else if (line.rfind("mode ", 0) == 0)
            server.SetDeviceMode(static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10)));
        else if (line == "show")
            Show(server);
        else if (!line.empty())
            std::printf("startup-server: unknown command \"%s\"\n", line.c_str());
        std::fflush(stdout);
    }
    server.Stop();
    return 0;
}
