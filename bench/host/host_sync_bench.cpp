// Cost of the platform layer: semaphore give-to-take wake-up and message-queue
// send/receive through the bound slots and the host kernel, each beside the
// same operation on plain pthread primitives, and the ratio of the two.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "InProcessHost.h"
#include "Platform.h"

namespace {

// ---- plain primitives -----------------------------------------------------------

class CPlainSemaphore {
 public:
  void Give() {
    pthread_mutex_lock(&m_Mutex);
    m_Count = 1;
    pthread_cond_signal(&m_Cond);
    pthread_mutex_unlock(&m_Mutex);
  }
  void Take() {
    pthread_mutex_lock(&m_Mutex);
    while (m_Count == 0) pthread_cond_wait(&m_Cond, &m_Mutex);
    m_Count = 0;
    pthread_mutex_unlock(&m_Mutex);
  }

 private:
  pthread_mutex_t m_Mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t m_Cond = PTHREAD_COND_INITIALIZER;
  int m_Count = 0;
};

class CPlainQueue {
 public:
  void Send(const void* data, std::size_t n) {
    pthread_mutex_lock(&m_Mutex);
    const char* bytes = static_cast<const char*>(data);
    m_Messages.emplace_back(bytes, bytes + n);
    pthread_cond_signal(&m_Cond);
    pthread_mutex_unlock(&m_Mutex);
  }
  std::size_t Receive(void* buffer, std::size_t max) {
    pthread_mutex_lock(&m_Mutex);
    while (m_Messages.empty()) pthread_cond_wait(&m_Cond, &m_Mutex);
    std::vector<char> message = std::move(m_Messages.front());
    m_Messages.pop_front();
    pthread_mutex_unlock(&m_Mutex);
    const std::size_t n = std::min(max, message.size());
    std::memcpy(buffer, message.data(), n);
    return n;
  }

 private:
  pthread_mutex_t m_Mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t m_Cond = PTHREAD_COND_INITIALIZER;
  std::deque<std::vector<char>> m_Messages;
};

// ---- semaphore wake-up: a partner waits on one semaphore and gives another ----------

void BM_PlainSemaphoreWakeUp(benchmark::State& state) {
  CPlainSemaphore ping, pong;
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      ping.Take();
      if (stop) return;
      pong.Give();
    }
  });
  for (auto _ : state) {
    ping.Give();
    pong.Take();
  }
  stop = true;
  ping.Give();
  partner.join();
}

void BM_PlatformSemaphoreWakeUp(benchmark::State& state) {
  using namespace Platform;
  static SEM_ID ping = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  static SEM_ID pong = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  static std::atomic<bool> stop{false};
  stop = false;
  SEM_ID done = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  taskSpawn("tBenchPartner", 100, 0, 4096, [](Word doneSem, Word, Word, Word, Word, Word, Word, Word, Word, Word) -> Word {
    for (;;) {
      semTake(ping, WAIT_FOREVER);
      if (stop) {
        semGive(doneSem);
        return 0;
      }
      semGive(pong);
    }
  }, done);
  for (auto _ : state) {
    semGive(ping);
    semTake(pong, WAIT_FOREVER);
  }
  stop = true;
  semGive(ping);
  semTake(done, WAIT_FOREVER);
  semDelete(done);
}

// ---- message queue: send and receive of a 16-byte message ---------------------------

void BM_PlainQueueSendReceive(benchmark::State& state) {
  CPlainQueue q;
  char message[16] = "0123456789abcde";
  char buffer[16];
  for (auto _ : state) {
    q.Send(message, sizeof message);
    benchmark::DoNotOptimize(q.Receive(buffer, sizeof buffer));
  }
}

void BM_PlatformQueueSendReceive(benchmark::State& state) {
  using namespace Platform;
  MSG_Q_ID q = msgQCreate(16, 16, MSG_Q_FIFO);
  char message[16] = "0123456789abcde";
  char buffer[16];
  for (auto _ : state) {
    msgQSend(q, message, sizeof message, WAIT_FOREVER, MSG_PRI_NORMAL);
    benchmark::DoNotOptimize(msgQReceive(q, buffer, sizeof buffer, WAIT_FOREVER));
  }
  msgQDelete(q);
}

BENCHMARK(BM_PlainSemaphoreWakeUp)->UseRealTime();
BENCHMARK(BM_PlatformSemaphoreWakeUp)->UseRealTime();
BENCHMARK(BM_PlainQueueSendReceive);
BENCHMARK(BM_PlatformQueueSendReceive);

// Keeps the time per iteration of every run, to print the ratios at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark.
      if (run.run_type == Run::RT_Iteration && m_Times.count(run.run_name.str()) == 0) {
        m_Times[run.run_name.str()] = run.GetAdjustedRealTime();
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        m_Times[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatio(const char* what, const std::string& platform, const std::string& plain) const {
    auto a = m_Times.find(platform);
    auto b = m_Times.find(plain);
    if (a == m_Times.end() || b == m_Times.end() || b->second <= 0) return;
    const double ratio = a->second / b->second;
    std::printf("%-34s platform/plain = %.2f (goal <= 1.50)%s\n", what, ratio, ratio <= 1.5 ? "" : "  ABOVE GOAL");
  }

 private:
  std::map<std::string, double> m_Times;
};

}  // namespace

int main(int argc, char** argv) {
  Host::SHostSettings settings = Host::SHostSettings::ForTests();
  settings.systemTimeThread = false;  // no clock thread competing for the CPU
  Host::BindInProcess(settings);
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("semaphore give-to-take wake-up", "BM_PlatformSemaphoreWakeUp/real_time",
                      "BM_PlainSemaphoreWakeUp/real_time");
  reporter.PrintRatio("message queue send/receive", "BM_PlatformQueueSendReceive", "BM_PlainQueueSendReceive");
  benchmark::Shutdown();
  return 0;
}
