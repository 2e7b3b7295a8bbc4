// A console reporter that keeps the time and the counters of every run, so
// that a benchmark program can print its ratios (each figure beside its peer
// of the same run, the median of the repetitions when there are several)
// after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Bench {

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            // With repetitions the median stands for the run; the other
            // aggregates (mean, stddev, cv) are not times of a run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            // Kept by the name the benchmark was registered with ("BM_X/4"),
            // without the marks of its options and of the aggregate.
            std::string name = r.benchmark_name();
            for (const char* mark : {"/real_time", "/iterations:", "_median"}) {
                const std::size_t at = name.find(mark);
                if (at != std::string::npos) name.erase(at);
            }
            m_times[name] = r.GetAdjustedRealTime();
            for (const auto& [counter, value] : r.counters) m_counters[name + ":" + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Time per iteration of a run by its full name (0 when it did not run).
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }
    // A counter of a run ("BM_X/4", "reads/s"); 0 when there is none.
    double Counter(const std::string& name, const std::string& counter) const
    {
        auto it = m_counters.find(name + ":" + counter);
        return it == m_counters.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times, m_counters;
};

// "what   mine/peer   (goal)"; nothing when either figure is missing.
inline void PrintRatio(const char* what, double mine, double peer, const char* goal)
{
    if (mine <= 0 || peer <= 0) return;
    std::printf("%-52s %8.2f   (%s)\n", what, mine / peer, goal);
}

} // namespace Bench
