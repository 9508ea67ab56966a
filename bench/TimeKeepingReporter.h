// The console reporter that also keeps the time per iteration of every run,
// so that a program can print ratios between its runs after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace plenth_bench {

class TimeKeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a run by its full name; 0 when it did not run.
    double TimeOf(const std::string& in_name) const
    {
        auto t = m_times.find(in_name);
        return t == m_times.end() ? 0.0 : t->second;
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace plenth_bench
