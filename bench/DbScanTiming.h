// What the database scan benchmarks share: a command timed as a whole, and
// dbprobe's scan of an image timed against cat reading it in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace dbbench {

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The command's standard output; its running time in seconds.
inline std::string RunTimed(const std::string& command, double* seconds)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        pclose(p);
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    return out;
}

// `dbprobe scan IMAGE ENGINE` against `cat IMAGE`: MB/s of both, their
// ratio, and the objects of the last scan. False when a scan failed.
inline bool TimeScanAgainstCat(benchmark::State& state, const std::string& image, unsigned long long size,
                               const std::string& engine)
{
    std::string dbprobe = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    double ours = 0, cat = 0, objects = 0;
    for (auto _ : state) {
        double t = 0;
        RunTimed("cat " + image + " > /dev/null", &t);
        cat += t;
        std::string out = RunTimed(dbprobe + " scan " + image + " " + engine + " 2>/dev/null", &t);
        ours += t;
        if (out.find("result\t1") == std::string::npos) {
            state.SkipWithError("scan failed");
            return false;
        }
        objects = 0;
        for (size_t at = out.find("\nN"); at != std::string::npos; at = out.find("\nN", at + 1))
            ++objects;
    }
    double mb = (double)state.iterations() * (double)size / (1 << 20);
    state.counters["MB/s"] = mb / ours;
    state.counters["cat_MB/s"] = mb / cat;
    state.counters["ratio"] = cat / ours;
    state.counters["objects"] = objects;
    return true;
}

} // namespace dbbench
