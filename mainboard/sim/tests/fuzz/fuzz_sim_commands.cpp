// Command lines as they reach the simulated main board from standard input
// or its command socket, against the sample device: every line is carried
// out or answered with a reason, never a crash. The servers do not run, so
// the commands that need them answer so.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "CMainBoardSim.h"
#include "InProcessHost.h"
#include "SchemaFactory.h"

namespace {
std::string g_Run;

// A flood is carried out inside its command, up to a million changes, or
// paced down to one a second: the target floods at most a thousand changes
// as fast as they go, so that one input stays within the fuzzer's time
// bound. (The command's own bounds have their tests.)
std::string Bounded(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.size() < 3 || words[0] != "flood") return line;
    char* end = nullptr;
    const long count = std::strtol(words[2].c_str(), &end, 10);
    if (end != nullptr && *end == 0 && count > 1000) words[2] = "1000";
    return words[0] + " " + words[1] + " " + words[2];  // no pace
}
void RemoveRun()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_Run, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MainBoard::CMainBoardSim* sim = [] {
        Orvanta::Korvelan::Scl::InstallSchemaElementFactory();
        const std::string run = std::filesystem::temp_directory_path() / ("fuzz_sim_commands." + std::to_string(getpid()));
        std::filesystem::create_directories(run);
        g_Run = run;
        std::atexit(&RemoveRun);
        Host::SHostSettings host;
        host.runDirectory = run;
        host.consoleEcho = false;
        host.systemTimeThread = false;
        Host::BindInProcess(host);
        auto* s = new MainBoard::CMainBoardSim([](const std::string&) {});
        MainBoard::SSimSettings settings;
        settings.sclFile = SAMPLE_SCL;
        settings.runDirectory = run;
        if (!s->Prepare(settings)) std::abort();
        return s;
    }();
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) (void)sim->Execute(Bounded(line));
    sim->Execute("stop all");
    return 0;
}
