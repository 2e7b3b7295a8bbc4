// mainboard-comprobe: plays the main board's end of the ComMessages channel
// for a module running in daru-host, and shows what the module publishes.
//
//   mainboard-comprobe [--address A] [--wait S] [--browse PATH] [--get PATH NAME]
//                      [--set PATH NAME VALUE] [--trace COMMAND] [--errors S]
//
// It listens on A (default 127.0.0.2) port 11222 and says so ("listening on
// A:11222"), waits up to --wait seconds for the module, runs the requests in
// the given order and prints the answers, one line each as it goes;
// --errors prints the module's error reports for S seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CMainBoardComServer.h"
#include "ComOs.h"
#include "InProcessHost.h"

using MainBoard::CMainBoardComServer;

namespace {
int Usage()
{
    std::fprintf(stderr,
                 "usage: mainboard-comprobe [--address A] [--wait S] [--browse PATH] [--get PATH NAME]\n"
                 "                          [--set PATH NAME VALUE] [--trace COMMAND] [--errors S]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.2";
    int waitSeconds = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--address") == 0)
            address = argv[++i];
        else if (std::strcmp(argv[i], "--wait") == 0)
            waitSeconds = std::atoi(argv[++i]);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);   // each answer as soon as it is known
    Host::SHostSettings settings = Host::SHostSettings::ForTests();
    settings.mainboardAddress = address;
    settings.loopbackIsOwnAddress = false;  // 127.0.0.1 is the module here
    Host::BindInProcess(settings);

    CMainBoardComServer board;
    if (!board.Start(address)) {
        std::fprintf(stderr, "cannot listen on %s:11222\n", address.c_str());
        return 1;
    }
    std::printf("listening on %s:11222\n", address.c_str());
    if (!board.WaitConnected(waitSeconds * 1000)) {
        std::fprintf(stderr, "no module connected within %d s\n", waitSeconds);
        return 1;
    }
    std::printf("module connected\n");
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--address" || arg == "--wait") && i + 1 < argc) {
            ++i;
        } else if (arg == "--browse" && i + 1 < argc) {
            std::vector<CMainBoardComServer::SBrowseEntry> entries;
            if (!board.Browse(argv[++i], false, entries)) {
                std::printf("browse %s failed\n", argv[i]);
                status = 1;
            }
            for (const auto& e : entries)
                std::printf("%s.%s = %s\n", e.path.c_str(), e.var.name.c_str(), e.var.value.c_str());
        } else if (arg == "--get" && i + 2 < argc) {
            CMainBoardComServer::SValues values;
            const bool ok = board.GetVar(argv[i + 1], argv[i + 2], values) && !values.failed;
            std::printf("%s.%s = %s\n", argv[i + 1], argv[i + 2],
                        ok && !values.values.empty() ? values.values[0].c_str() : "(failed)");
            status = ok ? status : 1;
            i += 2;
        } else if (arg == "--set" && i + 3 < argc) {
            bool failed = true;
            const bool ok = board.SetVar(argv[i + 1], argv[i + 2], argv[i + 3], failed) && !failed;
            std::printf("%s.%s := %s %s\n", argv[i + 1], argv[i + 2], argv[i + 3], ok ? "done" : "refused");
            status = ok ? status : 1;
            i += 3;
        } else if (arg == "--trace" && i + 1 < argc) {
            const int command = std::atoi(argv[++i]);
            if (command == 2) {
                int32_t state = -1;
                board.GetTraceState(state);
                std::printf("trace state %d\n", state);
            } else {
                board.SendTraceCommand(command);
                std::printf("trace command %d sent\n", command);
            }
        } else if (arg == "--errors" && i + 1 < argc) {
            const uint64_t end = ComMessages::MonotonicMs() + static_cast<uint64_t>(std::atoi(argv[++i])) * 1000;
            ComMessages::CErrorTextMsg error(ComMessages::CComMessageHeader(2, 20));
            while (ComMessages::MonotonicMs() < end) {
                if (board.WaitError(error, 200))
                    std::printf("error %d (%s/%s, severity %d, response %d): %s\n", error.m_ErrorId,
                                error.m_ModuleName.c_str(), error.m_TaskName.c_str(), error.m_Severity,
                                error.m_Response, error.m_Text.c_str());
            }
        } else {
            board.Stop();
            return Usage();
        }
    }
    board.Stop();
    return status;
}
