// mainboard-sim: the simulated main board for a module running in daru-host.
//
//   mainboard-sim --scl FILE [--ied NAME] [--ap NAME] [--port N|F|J|P|E] --run-dir DIR [--address A]
//                 [--module-address M] [--module-type T] [--mode N] [--mode-parameter1 N]
//                 [--records DIR] [--without-protocols] [--protocol NAME[=A]]...
//                 [--command-port P] [--time-sync-period MS] [--web-server ADDRESS:PORT]
//
// Reads the device from its SCL file, publishes the module's configuration
// files below DIR/main (DIR is the module's run directory), serves the
// start-up protocol on A:5656, ComMessages on A:11222 and the ComLink on
// A:50016, sends the time synchronisation from A:13173, and takes commands
// on standard input and, with --command-port, on TCP A:P, one a line
// ("help" lists them; a socket client gets the lines its command printed).
// Ends on "quit" (from either input), SIGINT or SIGTERM; the end of
// standard input alone does not end it.
// Exit status: 0 ended, 1 the file cannot be served or a port is taken, 2 usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "CMainBoardSim.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

namespace {

volatile sig_atomic_t g_Stop = 0;
void OnSignal(int) { g_Stop = 1; }

std::mutex g_PrintLock;
// While a command of a socket client runs, the lines it prints in this
// thread go back to that client too.
thread_local int t_ReplyFd = -1;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_PrintLock);
    std::printf("mainboard-sim: %s\n", line.c_str());
    std::fflush(stdout);
    if (t_ReplyFd >= 0) {
        const std::string text = line + "\n";
        (void)::send(t_ReplyFd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

// Splits what arrived into lines and runs each; false once a line was "quit".
bool RunLines(MainBoard::CMainBoardSim& sim, std::string& pending, int replyFd)
{
    bool running = true;
    for (size_t nl; running && (nl = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        t_ReplyFd = replyFd;
        running = sim.Execute(line);
        t_ReplyFd = -1;
    }
    return running;
}

// The command socket listens on a loopback address only: whoever reaches it
// drives the main board.
int ListenForCommands(const std::string& address, long port)
{
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        Print("the command port listens on a loopback address only, not on " + address);
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr = a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        Print("cannot listen for commands on " + address + ":" + std::to_string(port));
        return -1;
    }
    return fd;
}

struct SCommandClient {
    int fd;
    std::string pending;
};
constexpr size_t kMaxClients = 8;
constexpr size_t kMaxLine = 4096;

int Usage()
{
    std::fprintf(stderr, "usage: mainboard-sim --scl FILE [--ied NAME] [--ap NAME] [--port N|F|J|P|E] --run-dir DIR\n"
                         "                     [--address A] [--module-address M]\n"
                         "                     [--module-type T] [--mode N] [--mode-parameter1 N] [--records DIR]\n"
                         "                     [--without-protocols] [--protocol NAME[=ALLOCATED]]...\n"
                         "                     [--command-port P] [--time-sync-period MS] [--web-server ADDRESS:PORT]\n"
                         "  --ap NAME               the server access point to serve (default: the IED's only or first one)\n"
                         "  --mode-parameter1 N     mode parameter 1 of the registration reply (default 0; 1: the module\n"
                         "                          empties its logs but LLN0_Security_Log, 6: all its logs)\n"
                         "  --port LETTER           the module's location, as daru-host's MODULE_LOCATION (default F)\n"
                         "  --protocol NAME[=A]     a further protocol object (ProtName NAME, \"Allocated\" A, default 1)\n"
                         "  --command-port P        also take commands on TCP P of the board's (loopback) address\n"
                         "  --web-server A:P        the web server behind the module's HTTPS port (default: the board's own,\n"
                         "                          HTTPS on a free port of its address, with a certificate made at start)\n"
                         "  --time-sync-period MS   DtmSynctime2Com every MS ms (default 1000; 0: no time-sync sender)\n%s",
                 MainBoard::CMainBoardSim::Help());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    MainBoard::SSimSettings settings;
    long commandPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--scl" && value) settings.sclFile = argv[++i];
        else if (a == "--ied" && value) settings.iedName = argv[++i];
        else if (a == "--ap" && value) settings.accessPoint = argv[++i];
        else if (a == "--port" && value) {
            settings.port = argv[++i];
            if (settings.port.size() != 1 || std::string("NFJPE").find(settings.port) == std::string::npos) return Usage();
        }
        else if (a == "--run-dir" && value) settings.runDirectory = argv[++i];
        else if (a == "--address" && value) settings.address = argv[++i];
        else if (a == "--module-address" && value) settings.moduleAddress = argv[++i];
        else if (a == "--module-type" && value) settings.moduleType = argv[++i];
        else if (a == "--mode" && value) settings.deviceMode = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--mode-parameter1" && value) {
            const std::string n = argv[++i];
            char* end = nullptr;
            const unsigned long long v = std::strtoull(n.c_str(), &end, 10);
            if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || v > 0xFFFFFFFFull) return Usage();
            settings.modeParameter1 = static_cast<uint32_t>(v);
        }
        else if (a == "--records" && value) settings.recordDirectory = argv[++i];
        else if (a == "--without-protocols") settings.withoutProtocols = true;
        else if (a == "--protocol" && value) {
            // NAME or NAME=ALLOCATED: a further protocol object in ComObj.
            const std::string p = argv[++i];
            const size_t eq = p.find('=');
            if (p.empty() || eq == 0 || (eq != std::string::npos && eq + 1 == p.size())) return Usage();
            settings.protocols.emplace_back(p.substr(0, eq), eq == std::string::npos ? "1" : p.substr(eq + 1));
        }
        else if (a == "--command-port" && value) {
            commandPort = std::strtol(argv[++i], nullptr, 10);
            if (commandPort <= 0 || commandPort > 65535) return Usage();
        } else if (a == "--time-sync-period" && value) {
            settings.timeSyncPeriodMs = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
            if (settings.timeSyncPeriodMs != 0 && (settings.timeSyncPeriodMs < 10 || settings.timeSyncPeriodMs > 3600000))
                return Usage();
        } else if (a == "--web-server" && value) {
            settings.webServer = argv[++i];
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else return Usage();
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
    int listener = -1;
    if (commandPort != 0) {
        listener = ListenForCommands(settings.address, commandPort);
        if (listener < 0) {
            sim.Stop();
            return 1;
        }
        Print("commands also on " + settings.address + ":" + std::to_string(commandPort));
    }
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    Print("running; \"help\" lists the commands");

    // Standard input and the command socket, polled so that a signal ends
    // the program too. At the end of standard input (run.sh detaches it)
    // the board keeps serving.
    std::string pending;
    bool running = true, haveInput = true;
    std::vector<SCommandClient> clients;
    while (running && g_Stop == 0) {
        std::vector<pollfd> fds;
        fds.push_back({haveInput ? 0 : -1, POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (const SCommandClient& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        char buffer[512];
        if (fds[0].revents != 0) {
            const ssize_t got = ::read(0, buffer, sizeof buffer);
            if (got <= 0) {
                if (!pending.empty()) running = sim.Execute(pending);
                pending.clear();
                haveInput = false;
            } else {
                pending.append(buffer, static_cast<size_t>(got));
                running = RunLines(sim, pending, -1);
            }
        }
        if (listener >= 0 && (fds[1].revents & POLLIN) != 0) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && clients.size() >= kMaxClients) {
                ::close(fd);
                Print("command client refused: " + std::to_string(kMaxClients) + " are connected");
            } else if (fd >= 0) {
                clients.push_back({fd, {}});
            }
        }
        for (size_t i = 2; running && i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            SCommandClient& c = clients[i - 2];
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                c.pending.append(buffer, static_cast<size_t>(got));
                running = RunLines(sim, c.pending, c.fd);
                if (c.pending.size() > kMaxLine) {
                    Print("command client dropped: a line longer than " + std::to_string(kMaxLine) + " bytes");
                    c.pending.clear();
                    ::shutdown(c.fd, SHUT_RDWR);
                }
            } else {
                if (!c.pending.empty()) {
                    c.pending += "\n";
                    running = RunLines(sim, c.pending, -1);
                }
                ::close(c.fd);
                c.fd = -1;
            }
        }
        std::erase_if(clients, [](const SCommandClient& c) { return c.fd < 0; });
    }
    for (const SCommandClient& c : clients) ::close(c.fd);
    if (listener >= 0) ::close(listener);
    Print("stopping");
    sim.Stop();
    Print("stopped");
    return 0;
}
