// The seven logs as the module starts them: in this process, and inside
// daru-host; the independent decoder reads their files.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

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

// daru-host with the module, started and stopped by the test on its own
// loopback addresses; afterwards every log file is there and decodes.
TEST(SevenLogsTest, AfterAStartInDaruHostTheLogFilesExistAndDecode) {
  std::string runDir = std::filesystem::absolute("daruhost_run").string();
  std::filesystem::remove_all(runDir);
  std::filesystem::create_directories(runDir);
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
          "127.5.7.1", "--mainboard-address", "127.5.7.2", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool all = false;
  while (!all && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    all = true;
    for (const char* f : kFiles) all = all && std::filesystem::exists(runDir + f);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ssize_t n = write(input[1], "quit\n", 5);
  (void)n;
  close(input[1]);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(all) << "log files missing below " << runDir;
  for (const char* f : kFiles) {
    std::string out;
    std::string cmd = std::string("python3 ") + LOG_DECODER + " '" + runDir + f + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int rc = pclose(p);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << f << ": " << out;
  }
}

}  // namespace
