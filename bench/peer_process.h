// What the source benchmarks share: the peer programs they are measured
// against, run as child processes on the same file in the same run, ours and
// theirs in turn, and the benchmark process's own peak resident size.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrava::bench {

// Debian's interpreter, with the packages of scripts/packages.d/bench.txt.
inline const QString kPython = QStringLiteral("/usr/bin/python3");

struct PeerRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system
    double peakMiB = 0;
};

// Runs `program` with `args` under /usr/bin/time: its wall and processor
// times and peak resident size. Throws when it fails.
inline PeerRun RunPeer(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"),
            QStringList{QStringLiteral("-f"), QStringLiteral("@@ %e %U %S %M"), program} + args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        throw std::runtime_error("peer failed: " + program.toStdString() + " " +
                                 p.readAllStandardError().toStdString());
    }
    const QByteArray err = p.readAllStandardError();
    const QList<QByteArray> parts = err.mid(err.lastIndexOf("@@ ") + 3).trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble() + parts.value(2).toDouble(),
            parts.value(3).toDouble() / 1024.0};
}

// Runs a Python script that writes a file; throws when it fails.
inline void RunPython(const char* script, const QStringList& args) {
    QProcess p;
    p.start(kPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        throw std::runtime_error("generator failed: " + p.readAllStandardError().toStdString());
    }
}

// The file the Python script `writer` (arguments: path, count) makes for
// `count`, written once per script and count into a folder that lives as long
// as the process; `suffix` is its extension. Throws when the script fails.
inline QString GeneratedFile(const char* writer, const QString& suffix, int count) {
    static QTemporaryDir dir;
    static std::map<std::pair<const char*, int>, QString> files;
    QString& path = files[{writer, count}];
    if (path.isEmpty()) {
        const QString name = dir.filePath(QStringLiteral("bench-%1.%2").arg(count).arg(suffix));
        RunPython(writer, {name, QString::number(count)});
        path = name;
    }
    return path;
}

// The processor time of this process so far, in seconds.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The peak resident size of this process so far.
inline double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// `run` timed from this process: its wall and processor seconds, and the
// peak resident size of the process after it.
inline PeerRun RunHere(const std::function<void()>& run) {
    const double cpuBefore = CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    run();
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, CpuSeconds() - cpuBefore, PeakMiB()};
}

// A peer of a comparison: the name its counters take and one run of it.
struct Peer {
    std::string name;
    std::function<PeerRun()> run;
};

// Each side of a comparison runs this many times.
inline constexpr int kRounds = 3;

// Runs ours, then each peer in turn, kRounds times over, so that every run of
// a peer shares the machine's conditions with a run of ours. The iteration
// time is the median of ours (the benchmark uses manual time and one
// iteration); the counters give each side's median wall and processor
// seconds and peak size, and x_<peer> the ratio of the medians, peer over
// ours (above 1: ours is faster).
inline void Interleaved(benchmark::State& state, const std::function<PeerRun()>& ours,
                        const std::vector<Peer>& peers) {
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    struct Side {
        std::vector<double> seconds, cpu;
        double peak = 0;
        void Add(const PeerRun& r) {
            seconds.push_back(r.seconds);
            cpu.push_back(r.cpuSeconds);
            peak = std::max(peak, r.peakMiB);
        }
    };
    for (auto _ : state) {
        Side mine;
        std::vector<Side> theirs(peers.size());
        for (int round = 0; round < kRounds; ++round) {
            mine.Add(ours());
            for (std::size_t i = 0; i < peers.size(); ++i) {
                theirs[i].Add(peers[i].run());
            }
        }
        const double seconds = median(mine.seconds);
        const double cpu = median(mine.cpu);
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = cpu;
        state.counters["peak_rss_MiB"] = mine.peak;
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const std::string& name = peers[i].name;
            const double peerSeconds = median(theirs[i].seconds);
            const double peerCpu = median(theirs[i].cpu);
            state.counters[name + "_s"] = peerSeconds;
            state.counters[name + "_cpu_s"] = peerCpu;
            state.counters[name + "_peak_MiB"] = theirs[i].peak;
            state.counters["x_" + name] = peerSeconds / seconds;
            state.counters["x_" + name + "_cpu"] = peerCpu / cpu;
        }
    }
}

}  // namespace kestrava::bench
