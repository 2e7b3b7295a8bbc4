// daru-acsi-server: the main board's ComLink ACSI server as a program of its
// own, for a module running in daru-host.
//
//   daru-acsi-server [--address A] [--port P] [--files SOURCE PUBLISH PREFIX]
//                    [--sessions PORT]
//
// Listens on A (default 127.0.0.2) TCP P (default 50016). With --files,
// fault record N is "SOURCE/recN.cfg" and ".dat", published into PUBLISH
// and named "PREFIX/recN.cfg" to the module. With --sessions, it also runs
// the ComMessages end on that port with the session manager on handler 3.
// Commands on standard input, one a line: the server's switches ("fault
// ...", "close", "stall <ms>", "handshake ...", "error <n>"), "show", "quit".
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "CAcsiServer.h"
#include "CMainBoardComServer.h"
#include "CMainBoardSessions.h"
#include "InProcessHost.h"

int main(int argc, char** argv)
{
    std::string address = "127.0.0.2";
    long port = 50016;
    long sessionsPort = -1;
    std::string source, publish, prefix;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--sessions" && i + 1 < argc) {
            sessionsPort = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--files" && i + 3 < argc) {
            source = argv[++i];
            publish = argv[++i];
            prefix = argv[++i];
        } else {
            std::fprintf(stderr, "usage: daru-acsi-server [--address A] [--port P] "
                                 "[--files SOURCE PUBLISH PREFIX] [--sessions PORT]\n");
            return 2;
        }
    }
    if (port < 0 || port > 65535 || sessionsPort > 65535) {
        std::fprintf(stderr, "acsi-server: port out of range\n");
        return 2;
    }
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.mainboardAddress = address;
    settings.loopbackIsOwnAddress = false;  // 127.0.0.1 is the module here
    settings.moduleAddress = address;
    Host::BindInProcess(settings);

    MainBoard::CAcsiServer server;
    if (!source.empty())
        server.SetFileDirectories(source, publish, prefix);
    if (!server.Start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "acsi-server: cannot listen on %s:%ld\n", address.c_str(), port);
        return 1;
    }
    MainBoard::CMainBoardComServer messages;
    std::unique_ptr<MainBoard::CMainBoardSessions> sessions;
    if (sessionsPort >= 0) {
        sessions = std::make_unique<MainBoard::CMainBoardSessions>(messages);
        if (!messages.Start(address, static_cast<uint16_t>(sessionsPort))) {
            std::fprintf(stderr, "acsi-server: cannot listen on %s:%ld\n", address.c_str(), sessionsPort);
            return 1;
        }
    }
    std::printf("acsi-server: listening on %s:%ld\n", address.c_str(), port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        if (line == "quit")
            break;
        if (line == "show") {
            std::printf("acsi-server: connected %d, handshakes %u, sessions %zu\n", server.IsConnected() ? 1 : 0,
                        server.GetHandshakeCount(), sessions ? sessions->Count() : size_t{0});
        } else {
            std::string reply;
            server.ApplyCommand(line, reply);
            std::printf("acsi-server: %s\n", reply.c_str());
        }
        std::fflush(stdout);
    }
    sessions.reset();
    messages.Stop();
    server.Stop();
    return 0;
}
