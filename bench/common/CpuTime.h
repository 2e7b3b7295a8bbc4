// Processor time beside speed: the run time of a process's threads as the
// kernel counts it (nanoseconds, per thread), of this process and of the
// calling thread; and busy loops that keep every processor busy while a
// benchmark runs, in child processes of their own so that their time is not
// this process's.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace Bench {

// Seconds on a processor of process pid, threads that have ended included
// (/proc/<pid>/stat: user and system time, in clock ticks); 0 when it has
// gone.
inline double ProcessCpuSeconds(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return 0;
    char text[1024] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // After the name in parentheses: state is field 3, utime 14, stime 15.
    const char* p = std::strrchr(text, ')');
    if (n == 0 || p == nullptr) return 0;
    unsigned long long user = 0, system = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Seconds on a processor of the thread per thread name of process pid
// (threads of the same name summed), for a breakdown.
inline std::vector<std::pair<std::string, double>> ThreadCpuSeconds(pid_t pid)
{
    std::vector<std::pair<std::string, double>> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char name[64] = {};
        unsigned long long run = 0;
        FILE* f = std::fopen((tasks + "/" + e->d_name + "/comm").c_str(), "r");
        if (f != nullptr && std::fgets(name, sizeof name, f) == nullptr) name[0] = 0;
        if (f != nullptr) std::fclose(f);
        f = std::fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (f != nullptr && std::fscanf(f, "%llu", &run) != 1) run = 0;
        if (f != nullptr) std::fclose(f);
        std::string n(name);
        while (!n.empty() && (n.back() == '\n' || n.back() == ' ')) n.pop_back();
        bool found = false;
        for (auto& [k, v] : out)
            if (k == n) {
                v += static_cast<double>(run) * 1e-9;
                found = true;
            }
        if (!found) out.emplace_back(n, static_cast<double>(run) * 1e-9);
    }
    ::closedir(d);
    return out;
}

inline double ClockSeconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double SelfCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// As many busy loops as the machine has processors (or n), each a child
// process, for the object's lifetime.
class CBusyLoops {
public:
    explicit CBusyLoops(unsigned n = 0)
    {
        if (n == 0) n = std::thread::hardware_concurrency();
        for (unsigned i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) m_pids.push_back(pid);
        }
    }
    ~CBusyLoops()
    {
        for (pid_t p : m_pids) ::kill(p, SIGKILL);
        for (pid_t p : m_pids) ::waitpid(p, nullptr, 0);
    }
    CBusyLoops(const CBusyLoops&) = delete;
    CBusyLoops& operator=(const CBusyLoops&) = delete;
    std::size_t Count() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

}  // namespace Bench
