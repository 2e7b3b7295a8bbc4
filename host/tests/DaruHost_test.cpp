// daru-host as a program: loads a module, shows its console, ends on signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestKernel.h"

namespace {

struct SRun {
  pid_t pid = -1;
  int out = -1;
  std::string text;
};

SRun Start(const std::vector<std::string>& extra) {
  char dir[] = "/tmp/daru-host-test-XXXXXX";
  const char* runDir = ::mkdtemp(dir);
  std::vector<std::string> args = {DARU_HOST_PATH, "--module", TEST_MODULE_PATH, "--run-dir", runDir,
                                   "--module-address", HostTest::ModuleAddress(),
                                   "--mainboard-address", HostTest::MainboardAddress()};
  args.insert(args.end(), extra.begin(), extra.end());
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  SRun run;
  run.pid = ::fork();
  if (run.pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  run.out = pipeFds[0];
  return run;
}

// Reads the output until text appears or the time is up.
bool WaitFor(SRun& run, const std::string& text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (run.text.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{run.out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(run.out, buffer, sizeof buffer);
    if (n <= 0) return run.text.find(text) != std::string::npos;
    run.text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

int Finish(SRun& run) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
      WaitFor(run, "\x01never", 200);
      ::close(run.out);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(50000);
  }
  ::kill(run.pid, SIGKILL);
  ::waitpid(run.pid, &status, 0);
  ::close(run.out);
  return -1;
}

TEST(DaruHostTest, RunsTheModuleAndEndsCleanlyOnSigintAndSigterm) {
  for (int signo : {SIGINT, SIGTERM}) {
    SRun run = Start({"--option", "DEBUGFILE=1"});
    ASSERT_TRUE(WaitFor(run, "test module up, argc 1, first DARU\n", 10000)) << run.text;
    ::kill(run.pid, signo);
    EXPECT_EQ(Finish(run), 0) << run.text;
    EXPECT_NE(run.text.find("test module exit\n"), std::string::npos) << "exit_module was called";
    EXPECT_NE(run.text.find(signo == SIGINT ? "host: stopped (SIGINT)" : "host: stopped (SIGTERM)"), std::string::npos)
        << run.text;
  }
}

TEST(DaruHostTest, ModuleThatCannotBindIsNotStarted) {
  SRun run = Start({"--option", "FAILBIND=1"});
  EXPECT_EQ(Finish(run), 1);
  EXPECT_NE(run.text.find("could not bind its system calls"), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("test module up"), std::string::npos);
}

TEST(DaruHostTest, MissingModuleAndBadArgumentsAreReported) {
  SRun bad = Start({"--port-move", "sometimes"});
  EXPECT_EQ(Finish(bad), 2);
  EXPECT_NE(bad.text.find("--port-move takes auto, always or never"), std::string::npos);
  SRun missing = Start({"--module", "/nonexistent/libdaru.so"});
  EXPECT_EQ(Finish(missing), 1);
  EXPECT_NE(missing.text.find("cannot load the module"), std::string::npos) << missing.text;
}

}  // namespace
