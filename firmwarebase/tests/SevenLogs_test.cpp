// The seven logs as the module starts them: in this process, and inside
// daru-host; the independent decoder reads their files.
#include "WaitFor.h"
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "CLogHost.h"
#include "CLogManager.h"
#include "CSystemLog.h"
#include "InitLogs.h"
#include "LogHostSupport.h"

using namespace FirmwareBase::ApplicationFramework::Log;
using namespace LogTest;

namespace {

const char* const kFiles[] = {"/dynfs/hd2/log/History.Log", "/dynfs/hd2/log/Boot.Log",
                              "/dynfs/hd2/log/Startup.Log", "/dynfs/hd2/log/Config.Log",
                              "/dynfs/hd2/log/Service.Log", "/dynfs/hd2/log/Security.Log",
                              "/tffs0/ramdisk/Com.Log"};

TEST(SevenLogsTest, InitLogsStartsTheSevenLogsAndTheDecoderListsTheirEntries) {
  InitLogs();
  InitLogs();  // a second call changes nothing
  CLogManager* manager = CLogManager::GetInstanceIfExists();
  ASSERT_NE(manager, nullptr);
  CLogObject* com = nullptr;
  ASSERT_EQ(manager->FindLog(&com, StringId::kComLog), kStatusOk);
  ASSERT_NE(com->GetStore(), nullptr);
  EXPECT_EQ(com->GetStore()->GetFileName(), "/tffs0/ramdisk/Com.Log");
  EXPECT_TRUE(com->IsRunning());

  CSystemLog* logs[] = {&CSystemLog::History(), &CSystemLog::Boot(),    &CSystemLog::Startup(), &CSystemLog::Config(),
                        &CSystemLog::Service(), &CSystemLog::Security(), &CSystemLog::Com()};
  for (int i = 0; i < 7; ++i) {
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(CSystemLog::Log(*logs[i], n, "log %d message %d", i, n));
  }
  for (int i = 0; i < 7; ++i) {
    CLogObject* log = nullptr;
    ASSERT_EQ(manager->FindLog(&log, logs[i]->GetLogNameId()), kStatusOk);
    ASSERT_TRUE(WaitForId(*static_cast<CLogHost*>(log), 3)) << kFiles[i];
    std::string out;
    ASSERT_EQ(Decode(kFiles[i], out), 0) << kFiles[i] << ": " << out;
    auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u) << kFiles[i];
    char type[16];
    snprintf(type, sizeof type, "0x%04X", CTextMessageItem::TypeWord(logs[i]->GetLogNumber(), 3));
    EXPECT_NE(lines[2].find(type), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("log " + std::to_string(i) + " message 3"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[0].substr(0, 2), "1 ");
  }
}

// Waits (bounded) until the condition holds; false when it never did.
template <typename F>
bool WaitUntil(F condition, std::chrono::milliseconds bound) {
  return DaruTest::WaitFor(condition, static_cast<int>(bound.count()), 20);
}

// Module and main-board addresses in 127.5.0.0/16 of this build tree (the
// host program's path) and this process, so that two build trees, and two
// runs of one, start their hosts side by side.
std::pair<std::string, std::string> HostAddresses() {
  unsigned h = 2166136261u;
  for (const char* c = DARU_HOST; *c != '\0'; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
  h = (h ^ static_cast<unsigned>(getpid())) * 16777619u;
  unsigned third = 1 + h % 250;
  unsigned fourth = 2 * (1 + (h >> 8) % 120);
  std::string net = "127.5." + std::to_string(third) + ".";
  return {net + std::to_string(fourth), net + std::to_string(fourth + 1)};
}

// Runs the independent decoder on one log file: 0 when it decodes.
int DecodeWithPython(const std::string& file, std::string& out) {
  out.clear();
  std::string cmd = std::string("python3 ") + LOG_DECODER + " '" + file + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  int rc = pclose(p);
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? 0 : -1;
}

// daru-host with the module, started and stopped by the test on its own
// loopback addresses; afterwards every log file is there and decodes.
TEST(SevenLogsTest, AfterAStartInDaruHostTheLogFilesExistAndDecode) {
  std::string runDir = std::filesystem::absolute("daruhost_run_" + std::to_string(getpid())).string();
  std::filesystem::remove_all(runDir);
  std::filesystem::create_directories(runDir);
  auto [moduleAddress, mainboardAddress] = HostAddresses();
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], 0);
    close(input[1]);
    std::string out = runDir + "/host.out";
    FILE* f = freopen(out.c_str(), "w", stdout);
    (void)f;
    execl(DARU_HOST, DARU_HOST, "--module", DARU_MODULE, "--run-dir", runDir.c_str(), "--module-address",
          moduleAddress.c_str(), "--mainboard-address", mainboardAddress.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // Every file is there and starts with its control record (version 2,
  // record length 22), so the host has set up all seven logs.
  bool all = WaitUntil(
      [&] {
        for (const char* f : kFiles) {
          std::ifstream in(runDir + f, std::ios::binary);
          unsigned char head[24] = {};
          if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
          if (head[0] != 0 || head[1] != 2 || head[2] != 0 || head[3] != 22) return false;
        }
        return true;
      },
      std::chrono::seconds(30));
  ssize_t n = write(input[1], "quit\n", 5);
  (void)n;
  close(input[1]);
  int status = 0;
  bool exited = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10));
  if (!exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(all) << "log files missing below " << runDir;
  EXPECT_TRUE(exited) << "daru-host did not stop on quit";
  // And still after the stop.
  for (const char* f : kFiles) {
    std::string out;
    EXPECT_EQ(DecodeWithPython(runDir + f, out), 0) << f << ": " << out;
  }
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(runDir);
}

}  // namespace
