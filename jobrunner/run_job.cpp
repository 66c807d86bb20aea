// Runs one import job script through the job driver, as a host would: the
// main job of scripts/run-job and the load benchmarks of bench/run-load.
//
//   run_job SCRIPT LOGFILE
//
// The script carries its own connections (read as under ParseConnection).
// An Application target (the host) gets the script's field blocks as its
// fields and drops the rows: the cost of reading and mapping alone.
// Exit status: 0 the job ran, 1 it failed (reason on stderr), 3 this build
// cannot run it yet (no source reader or target module for its kinds), so
// the runner can say so instead of failing.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "engine/driver/engine_startup.h"
#include "engine/driver/zub_importer.h"
#include "engine/targets/target_modules.h"
#include "reader/sources/row_reader.h"

namespace {

int NotAvailable(const QString& why) {
    std::fprintf(stderr, "not available yet: %s\n", why.toUtf8().constData());
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT LOGFILE\n", argv[0]);
        return 2;
    }
    using namespace kestrava;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], file.errorString().toUtf8().constData());
        return 1;
    }
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    const QStringList lines = text.split(u'\n');

    // As the control library does at load: the function sets before any
    // expression is parsed.
    InitializeImportEngine();
    tZUBImporter driver;
    driver.SetParseConnection(true);
    driver.SetWriteLog(true);
    driver.SetLogFile(QString::fromLocal8Bit(argv[2]));
    driver.SetRejectedFile(QString::fromLocal8Bit(argv[2]) + QStringLiteral(".rejected"));
    try {
        driver.DecodeScript(lines);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    const TDataSourceType source = driver.RConnection().ConnectionType;
    if (!TRowReaderRegistry::Global().IsRegistered(RowReaderFor(source))) {
        return NotAvailable(QStringLiteral("no reader for source kind %1").arg(Ord(source)));
    }
    const TDataTargetType target = driver.WConnection().ConnectionType;
    if (!TTargetModules::Has(target)) {
        return NotAvailable(QStringLiteral("no target module for kind %1").arg(Ord(target)));
    }
    driver.SetRConnection(driver.RConnection());
    driver.SetWConnection(driver.WConnection());
    if (target == TDataTargetType::dtApplication) {
        // A host names its own fields; here they are the script's field blocks.
        QStringList fields;
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("Field="))) {
                fields << line.mid(6);
            }
        }
        driver.Importer()->ApplicationTargetFields = fields.join(u'\t');
    }

    QString error;
    const bool ok = driver.ImportData(error);
    driver.WriteStatistics();
    if (!ok) {
        std::fprintf(stderr, "job failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", driver.StatusInfo().Inserted.toUtf8().constData());
    return 0;
}
