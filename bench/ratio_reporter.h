#pragma once
// Prints, after Google Benchmark's usual table, each period's rows beside its floor (the bare
// SELECTs on a connection of their own), using the median when repetitions ran.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Rows are named "<benchmark>/<period>"; the first benchmark is the floor.
    RatioReporter(std::vector<std::string> benchmarks, std::vector<std::string> periods)
        : benchmarks_(std::move(benchmarks)), periods_(std::move(periods)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && !median_.count(name)) ms_[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ms_[name] = r.GetAdjustedRealTime();
                median_.insert(name);
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-9s", "period");
        for (size_t i = 0; i < benchmarks_.size(); ++i)
            std::printf(i == 0 ? " %14s" : " %14s %6s", (benchmarks_[i] + " ms").c_str(), "ratio");
        std::printf("\n");
        for (const std::string& p : periods_) {
            const double floor = ms_[benchmarks_[0] + "/" + p];
            if (floor <= 0) continue;
            std::printf("%-9s %14.2f", p.c_str(), floor);
            for (size_t i = 1; i < benchmarks_.size(); ++i) {
                const double ms = ms_[benchmarks_[i] + "/" + p];
                std::printf(" %14.2f %6.2f", ms, ms / floor);
            }
            std::printf("\n");
        }
    }

private:
    std::vector<std::string> benchmarks_, periods_;
    std::map<std::string, double> ms_;
    std::set<std::string> median_;
};
