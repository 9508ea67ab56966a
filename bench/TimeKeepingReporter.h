// The console reporter that also keeps the time per iteration of every run,
// so that a program can print ratios between its runs after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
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

    // "ours / theirs time ratio: r" when both runs ran.
    void PrintRatio(const std::string& in_ours, const std::string& in_theirs) const
    {
        const double ours = TimeOf(in_ours);
        const double theirs = TimeOf(in_theirs);
        if (ours > 0 && theirs > 0)
            std::printf("%s / %s time ratio: %.2f\n", in_ours.c_str(), in_theirs.c_str(), ours / theirs);
    }

    // The same for each pair of runs.
    template <size_t N>
    void PrintRatios(const char* const (&in_pairs)[N][2]) const
    {
        for (const auto& pair : in_pairs)
            PrintRatio(pair[0], pair[1]);
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace plenth_bench
