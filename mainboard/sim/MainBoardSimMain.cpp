// mainboard-sim: the simulated main board for a module running in daru-host.
//
//   mainboard-sim --scl FILE [--ied NAME] --run-dir DIR [--address A]
//                 [--module-address M] [--module-type T] [--mode N]
//                 [--records DIR] [--without-protocols]
//
// Reads the device from its SCL file, publishes the module's configuration
// files below DIR/main (DIR is the module's run directory), serves the
// start-up protocol on A:5656, ComMessages on A:11222 and the ComLink on
// A:50016, and takes commands on standard input ("help" lists them).
// Ends on "quit", the end of standard input, SIGINT or SIGTERM.
// Exit status: 0 ended, 1 the file cannot be served or a port is taken, 2 usage.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "CMainBoardSim.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

namespace {

volatile sig_atomic_t g_Stop = 0;
void OnSignal(int) { g_Stop = 1; }

std::mutex g_PrintLock;
void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_PrintLock);
    std::printf("mainboard-sim: %s\n", line.c_str());
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr, "usage: mainboard-sim --scl FILE [--ied NAME] --run-dir DIR [--address A] [--module-address M]\n"
                         "                     [--module-type T] [--mode N] [--records DIR]\n"
                         "                     [--without-protocols]\n%s",
                 MainBoard::CMainBoardSim::Help());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    MainBoard::SSimSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--scl" && value) settings.sclFile = argv[++i];
        else if (a == "--ied" && value) settings.iedName = argv[++i];
        else if (a == "--run-dir" && value) settings.runDirectory = argv[++i];
        else if (a == "--address" && value) settings.address = argv[++i];
        else if (a == "--module-address" && value) settings.moduleAddress = argv[++i];
        else if (a == "--module-type" && value) settings.moduleType = argv[++i];
        else if (a == "--mode" && value) settings.deviceMode = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--records" && value) settings.recordDirectory = argv[++i];
        else if (a == "--without-protocols") settings.withoutProtocols = true;
        else return Usage();
    }
    if (settings.sclFile.empty() || settings.runDirectory.empty()) return Usage();

    Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
    Host::SHostSettings host;
    host.runDirectory = settings.runDirectory;
    host.mainboardAddress = settings.address;
    host.loopbackIsOwnAddress = false;  // 127.0.0.1 is the module here
    host.moduleAddress = settings.address;
    host.consoleEcho = false;
    host.systemTimeThread = false;
    Host::BindInProcess(host);

    MainBoard::CMainBoardSim sim(&Print);
    if (!sim.Prepare(settings)) return 1;
    if (!sim.Start()) return 1;
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Print("running; \"help\" lists the commands");

    // Standard input, polled so that a signal ends the program too.
    std::string pending;
    bool running = true;
    while (running && g_Stop == 0) {
        pollfd in = {0, POLLIN, 0};
        const int r = ::poll(&in, 1, 200);
        if (r <= 0) continue;
        char buffer[512];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) {
            // End of input: keep serving until a signal when input is not a
            // terminal or pipe that will say more (run.sh detaches it).
            if (!pending.empty()) running = sim.Execute(pending);
            pending.clear();
            while (running && g_Stop == 0) ::poll(nullptr, 0, 200);
            break;
        }
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t nl; running && (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            running = sim.Execute(line);
        }
    }
    Print("stopping");
    sim.Stop();
    Print("stopped");
    return 0;
}
