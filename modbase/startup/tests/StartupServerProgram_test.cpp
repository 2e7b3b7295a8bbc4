// daru-startup-server, the main board's start-up server as a program: the
// module's client registers at it over loopback, and its switches on standard
// input (fallback, silent, show, quit) act on the running start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include "CComDOHdf.h"
#include "CStartupClient.h"
#include "StartupTestHost.h"

extern char** environ;

namespace {
using namespace KOR_COM::ModBase;
using namespace StartupTest;

class CProgram {
 public:
  explicit CProgram(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_In = in[1];
    m_Out = out[0];
    m_Reader = std::thread([this] {
      char buffer[512];
      for (;;) {
        const ssize_t n = ::read(m_Out, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Text.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~CProgram() {
    if (m_In >= 0) ::close(m_In);
    if (m_Pid > 0 && !m_Ended) {
      ::kill(m_Pid, SIGKILL);
      ::waitpid(m_Pid, nullptr, 0);
    }
    if (m_Reader.joinable()) m_Reader.join();
    if (m_Out >= 0) ::close(m_Out);
  }
  bool Running() const { return m_Pid > 0; }
  void Send(const std::string& line) { (void)!::write(m_In, (line + "\n").c_str(), line.size() + 1); }
  bool Expect(const std::string& text, int timeoutMs) {
    return WaitFor(
        [&] {
          std::lock_guard<std::mutex> guard(m_Lock);
          return m_Text.find(text) != std::string::npos;
        },
        timeoutMs);
  }
  // Exit status once it ended within the bound, else -1.
  int WaitExit(int timeoutMs) {
    int status = -1;
    if (!WaitFor([&] { return ::waitpid(m_Pid, &status, WNOHANG) == m_Pid; }, timeoutMs)) return -1;
    m_Ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Text() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Text;
  }

 private:
  pid_t m_Pid = -1;
  int m_In = -1;
  int m_Out = -1;
  bool m_Ended = false;
  std::thread m_Reader;
  std::mutex m_Lock;
  std::string m_Text;
};

TEST(StartupServerProgram, ServesTheModuleAndTakesItsSwitchesFromStandardInput) {
  CStartupClient::SetTimingForTest(100, 100);
  CComDOHdf::GetInstance()->ReadUBR();
  CProgram program({DARU_STARTUP_SERVER, "--address", Dotted(MainboardAddress()), "--module-address",
                    Dotted(ModuleAddress()), "--mode", "4", "--hold-dcf"});
  ASSERT_TRUE(program.Running());
  ASSERT_TRUE(program.Expect("startup-server: listening on " + Dotted(MainboardAddress()) + ":5656", 5000))
      << program.Text();
  CStartupClient* client = CStartupClient::GetInstance();
  ASSERT_EQ(client->Init(), 0);
  EXPECT_EQ(CStartupClient::GetDeviceMode(), 4u);
  EXPECT_TRUE(program.Expect("startup-server: module registered (PCB type SIM-PCB, location code 1), device mode 4",
                             2000));
  ASSERT_TRUE(WaitConsole("Server reached state NFSREADY", 5000));
  EXPECT_EQ(CountConsole("Server reached state DCFPARSED"), 0) << "held";

  client->SetOwnState(RUNUP, true);
  client->SetOwnState(MODULERDY, true);
  EXPECT_TRUE(program.Expect("startup-server: module states 0x02000001: RUNUP MODULERDY", 3000)) << program.Text();
  program.Send("release");
  ASSERT_TRUE(WaitConsole("Server reached state RUNNING", 5000));
  program.Send("fallback");
  ASSERT_TRUE(WaitConsole("start-up signal 16 (FORCE_COM_FALLBACK)", 5000));
  program.Send("show");
  EXPECT_TRUE(program.Expect("server states 0x08802009: RUNUP NFSREADY DCFPARSED RUNNING FORCE_COM_FALLBACK", 3000))
      << program.Text();
  program.Send("silent");
  ASSERT_TRUE(WaitConsole("CStartupClient: Server Timeout detected", 5000));
  program.Send("quit");
  EXPECT_EQ(program.WaitExit(5000), 0);
  EXPECT_TRUE(client->ResetForTest());
}

}  // namespace
