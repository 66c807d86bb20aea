// What the source benchmarks share: the peer programs they are measured
// against, run as child processes on the same file in the same run, and the
// benchmark process's own peak resident size.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <stdexcept>
#include <utility>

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

}  // namespace kestrava::bench
