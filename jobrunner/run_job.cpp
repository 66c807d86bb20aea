// Runs one import job script through the job driver, as a host would: the
// main job of scripts/run-job and the load benchmarks of bench/run-load.
//
//   run_job SCRIPT LOGFILE
//   run_job --help
//
// The script carries its own connections (read as under ParseConnection);
// relative names inside it resolve against its folder. An Application target
// (the host) gets the script's field blocks as its fields and drops the rows:
// the cost of reading and mapping alone. The exit statuses and what is
// printed are in run_job_messages.h.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "engine/driver/engine_startup.h"
#include "engine/driver/zub_importer.h"
#include "engine/targets/target_modules.h"
#include "jobrunner/run_job_messages.h"
#include "reader/reader_messages.h"
#include "reader/sources/row_reader.h"

namespace {

using namespace kestrava;

void PrintLine(std::FILE* to, const QString& text) {
    std::fprintf(to, "%s\n", text.toUtf8().constData());
}

int Fail(const QString& why) {
    PrintLine(stderr, why);
    return runjob::kFailed;
}

// The script's lines; false with `error` when the file cannot be read, is
// empty or is not UTF-8 text. A byte-order mark is skipped.
bool ReadScript(const QString& path, QStringList& lines, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = runjob::CannotRead(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.contains('\0')) {
        error = runjob::NotText(path);
        return false;
    }
    if (text.trimmed().isEmpty()) {
        error = runjob::EmptyScript(path);
        return false;
    }
    text.remove(u'\r');
    lines = text.split(u'\n');
    return true;
}

// Progress on a terminal, once the job has run a second: rows read, rows
// per second and, for a text file, how much of it is read.
class ProgressLine {
  public:
    explicit ProgressLine(const tZUBImporter& driver)
        : driver_(driver), shown_(isatty(STDERR_FILENO) == 1) {
        clock_.start();
    }

    void Update(const TStatusInfo& info) {
        const qint64 ms = clock_.elapsed();
        if (!shown_ || ms < 1000) {
            return;
        }
        const std::int64_t rows = driver_.Figures().Read;
        // The text source counts its position in ten-thousandths of the file.
        const bool text = driver_.RConnection().ConnectionType == TDataSourceType::dsText;
        const double percent = text && info.Position > 0 ? info.Position / 100.0 : -1;
        std::fprintf(stderr, "\r%s\033[K",
                     runjob::Progress(rows, rows * 1000 / ms, percent).toUtf8().constData());
        std::fflush(stderr);
        drawn_ = true;
    }

    // Clears the line before anything else is printed.
    void End() {
        if (drawn_) {
            std::fprintf(stderr, "\r\033[K");
            drawn_ = false;
        }
    }

  private:
    const tZUBImporter& driver_;
    const bool shown_;
    bool drawn_ = false;
    QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(runjob::kHelp, stdout);
        return runjob::kSucceeded;
    }
    if (argc != 3) {
        std::fputs(runjob::kHelp, stderr);
        return runjob::kFailed;
    }
    // The arguments are names from here; the script's own names are from
    // its folder.
    const QString scriptPath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString logPath = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QStringList lines;
    QString error;
    if (!ReadScript(scriptPath, lines, error)) {
        return Fail(error);
    }
    QDir::setCurrent(QFileInfo(scriptPath).absolutePath());

    // As the control library does at load: the function sets before any
    // expression is parsed.
    InitializeImportEngine();
    tZUBImporter driver;
    driver.SetParseConnection(true);
    driver.SetWriteLog(true);
    driver.SetLogFile(logPath);
    const QString rejectedPath = logPath + QStringLiteral(".rejected");
    driver.SetRejectedFile(rejectedPath);
    try {
        driver.DecodeScript(lines);
    } catch (const std::exception& e) {
        const auto* engineError = dynamic_cast<const rtl::Exception*>(&e);
        return Fail(runjob::CannotRead(
            scriptPath, engineError ? engineError->message() : QString::fromUtf8(e.what())));
    }
    const TDataSourceType source = driver.RConnection().ConnectionType;
    if (source == TDataSourceType::dsNone) {
        return Fail(runjob::NoSourceKind(scriptPath));
    }
    if (!TRowReaderRegistry::Global().IsRegistered(RowReaderFor(source))) {
        PrintLine(stderr, runjob::NotAvailable(runjob::NoReader(Ord(source))));
        return runjob::kNotAvailable;
    }
    const TDataTargetType target = driver.WConnection().ConnectionType;
    // A job without a target kind fails at its start, saying so.
    if (target != TDataTargetType::dtNone && !TTargetModules::Has(target)) {
        PrintLine(stderr, runjob::NotAvailable(runjob::NoTargetModule(Ord(target))));
        return runjob::kNotAvailable;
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

    ProgressLine progress(driver);
    driver.SetonProgress([&progress](TStatusInfo& info, bool&) { progress.Update(info); });
    // What the job did not use of the script, and a rejected-records file
    // that cannot be written, are said where the user looks, not only in the
    // log.
    const QString rejectedOpenError =
        ReaderMessages::RejectedOpenError(QString(), QString()).trimmed();
    driver.SetonWriteToLog([&progress, &rejectedOpenError](const TLogMessage& m) {
        if (m.Status == QLatin1String("Warning") && runjob::NamesScriptLine(m.MessageText)) {
            progress.End();
            PrintLine(stderr, runjob::Warning(m.MessageText));
        } else if (m.Status == QLatin1String("Error") &&
                   m.MessageText.startsWith(rejectedOpenError)) {
            progress.End();
            PrintLine(stderr, runjob::FirstError(m.MessageText));
        }
    });

    const bool ok = driver.ImportData(error);
    driver.WriteStatistics();
    progress.End();

    const tZUBImporter::TJobFigures f = driver.Figures();
    const QString& firstError = driver.FirstError();
    if (!firstError.isEmpty()) {
        PrintLine(stderr, runjob::FirstError(firstError));
    }
    if (!ok && error != firstError) {
        PrintLine(stderr, runjob::JobFailed(error));
    }
    // Named only when it is there to be read.
    const QFileInfo rejectedFile(rejectedPath);
    const bool rejectedWritten = f.Rejected > 0 && driver.WriteRejected() &&
                                 rejectedFile.isFile() && rejectedFile.size() > 0;
    PrintLine(stdout, runjob::Summary(f.Read, f.Inserted, f.Updated, f.Deleted, f.Rejected,
                                      f.Filtered, rejectedWritten ? rejectedPath : QString()));
    if (!ok) {
        return runjob::kFailed;
    }
    return f.Rejected > 0 ? runjob::kRowsRejected : runjob::kSucceeded;
}
