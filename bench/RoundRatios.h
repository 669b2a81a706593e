#pragma once
// Benchmarks registered in rounds ("<name>/round:<n>"): times per round, and the ratios of two
// measurements taken in the same round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// One measurement of a round: a single timed iteration, reported in milliseconds.
inline void addRound(const std::string& name, int round, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), fn)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Real time of each measurement per round. A ratio is the median over the rounds of the two
// measurements taken side by side in the same round: on a machine shared with other work the
// load changes from second to second, and a pair taken together sees the same load.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<int, double>> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.benchmark_name();
            const size_t at = name.find("/round:");
            times[name.substr(0, at)][std::atoi(name.c_str() + at + 7)] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<double> all(const std::string& name) const
    {
        std::vector<double> v;
        if (auto it = times.find(name); it != times.end())
            for (const auto& [round, t] : it->second)
                v.push_back(t);
        return v;
    }
    double median(const std::string& name) const { return medianOf(all(name)); }
    std::vector<double> ratios(const std::string& a, const std::string& b) const
    {
        std::vector<double> v;
        auto x = times.find(a), y = times.find(b);
        if (x == times.end() || y == times.end())
            return v;
        for (const auto& [round, t] : x->second)
            if (auto other = y->second.find(round); other != y->second.end() && other->second > 0)
                v.push_back(t / other->second);
        return v;
    }
};
