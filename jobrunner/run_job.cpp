// Runs one import job script through the job driver, as a host would: the
// main job of scripts/run-job and the load benchmarks of bench/run-load.
//
//   run_job [OPTION...] SCRIPT LOGFILE
//   run_job --help
//
// The script carries its own connections (read as under ParseConnection);
// relative names inside it resolve against its folder. The options set what
// a host sets in the source connection (kinds a script cannot name, the
// listeners' address, port and response file). SIGINT and SIGTERM stop the
// job as a host's Stop does. An Application target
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/driver/engine_startup.h"
#include "engine/driver/zub_importer.h"
#include "engine/script/script_tokens.h"
#include "engine/targets/target_modules.h"
#include "jobrunner/run_job_messages.h"
#include "platform/rtl/exception.h"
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

// What the options set in the source connection.
struct SourceOptions {
    std::optional<TDataSourceType> kind;
    std::optional<QString> server;
    std::optional<std::int32_t> port;
    std::optional<QString> responseFile;
    std::optional<std::uint32_t> messages;
    std::optional<QString> queueName;
    std::optional<std::int32_t> adSource;
    std::optional<QString> adMask;
    std::optional<std::int32_t> maxValueSize;
};

// The kind of a --source-kind word, ignoring case: every word of job
// scripts and the kinds only a host sets.
std::optional<TDataSourceType> SourceKindOf(const QString& word) {
    const QString w = word.trimmed().toUpper();
    for (const script::SourceKindWord& k : script::kSourceKinds) {
        if (w == QString::fromUtf16(k.word).toUpper()) {
            return k.kind;
        }
    }
    if (w == u"HL7") {
        return TDataSourceType::dsHL7;
    }
    if (w == u"HTTP") {
        return TDataSourceType::dsHTTP;
    }
    if (w == u"ODATA") {
        return TDataSourceType::dsODATA;
    }
    return std::nullopt;
}

// Reads the options before SCRIPT and LOGFILE into `o` and `rest`; false with
// `error` for an unknown option or a bad value.
bool ParseOptions(const QStringList& args, SourceOptions& o, QStringList& rest, QString& error) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QStringLiteral("--"))) {
            rest << a;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = runjob::BadOption(a, QStringLiteral("needs a value"));
            return false;
        }
        const QString v = args[++i];
        bool number = true;
        if (a == u"--source-kind") {
            o.kind = SourceKindOf(v);
            if (!o.kind) {
                error = runjob::BadOption(a, QStringLiteral("'%1' is not a source kind").arg(v));
                return false;
            }
        } else if (a == u"--server") {
            o.server = v;
        } else if (a == u"--port") {
            const uint port = v.toUInt(&number);
            number = number && port <= 65535;
            o.port = static_cast<std::int32_t>(port);
        } else if (a == u"--response-file") {
            o.responseFile = QFileInfo(v).absoluteFilePath();
        } else if (a == u"--messages") {
            o.messages = v.toUInt(&number);
        } else if (a == u"--queue-name") {
            o.queueName = v;
        } else if (a == u"--ad-source") {
            const uint source = v.toUInt(&number);
            if (number && source > 4) {
                error = runjob::BadOption(a, QStringLiteral("'%1' is none of 0 to 4").arg(v));
                return false;
            }
            o.adSource = static_cast<std::int32_t>(source);
        } else if (a == u"--ad-mask") {
            o.adMask = v;
        } else if (a == u"--max-value-size") {
            const uint mib = v.toUInt(&number);
            if (number && (mib == 0 || mib > 1u << 20)) {
                error = runjob::BadOption(a, QStringLiteral("'%1' is none of 1 to 1048576").arg(v));
                return false;
            }
            o.maxValueSize = static_cast<std::int32_t>(mib);
        } else {
            error = runjob::BadOption(a, QStringLiteral("not an option (see --help)"));
            return false;
        }
        if (!number) {
            error = runjob::BadOption(a, QStringLiteral("'%1' is not a number for it").arg(v));
            return false;
        }
    }
    return true;
}

void Apply(const SourceOptions& o, TReaderConnection& c) {
    if (o.kind) {
        c.ConnectionType = *o.kind;
    }
    if (o.server) {
        c.Server = *o.server;
    }
    if (o.port) {
        c.Port = *o.port;
    }
    if (o.responseFile) {
        c.ResponseFile = *o.responseFile;
    }
    if (o.queueName) {
        c.QueueName = *o.queueName;
    }
    if (o.adSource) {
        c.ADSource = *o.adSource;
    }
    if (o.adMask) {
        c.ADUseMask = true;
        c.ADMask = *o.adMask;
    }
    if (o.maxValueSize) {
        c.MaxValueSize = *o.maxValueSize;
    }
    const bool listener =
        c.ConnectionType == TDataSourceType::dsHL7 || c.ConnectionType == TDataSourceType::dsHTTP;
    if (o.messages) {
        c.ReadAllTables = false;
        c.NoOfTablesToRead = *o.messages;
    } else if (listener) {
        c.ReadAllTables = true;
    }
}

// SIGINT and SIGTERM: the handler only writes the signal's number to a pipe
// (a handler could not call into the driver), and a thread of its own asks
// the job to stop; a second signal ends the program.
class StopOnSignal {
  public:
    StopOnSignal() {
        if (::pipe(pipe_) != 0) {
            return;
        }
        writeEnd_ = pipe_[1];
        struct sigaction a {};
        a.sa_handler = [](int signal) {
            const char byte = static_cast<char>(signal);
            [[maybe_unused]] const ssize_t n = ::write(writeEnd_, &byte, 1);
        };
        sigemptyset(&a.sa_mask);
        sigaction(SIGINT, &a, nullptr);
        sigaction(SIGTERM, &a, nullptr);
    }
    // Stops `driver` at the first signal, until Done.
    void Watch(tZUBImporter& driver) {
        if (writeEnd_ < 0) {
            return;
        }
        std::thread([this, &driver] {
            char signal = 0;
            for (int seen = 0; ::read(pipe_[0], &signal, 1) == 1; ++seen) {
                std::lock_guard lock(mutex_);
                if (seen > 0 || done_) {
                    std::_Exit(128 + signal);
                }
                driver.RequestStop();
            }
        }).detach();
    }
    // The driver is no longer stopped; a signal now ends the program.
    void Done() {
        std::lock_guard lock(mutex_);
        done_ = true;
    }

  private:
    static inline int writeEnd_ = -1;
    int pipe_[2] = {-1, -1};
    std::mutex mutex_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Outlives main: its thread may still see a signal while the program
    // ends. Static, so the leak checker sees it held on every way out.
    static StopOnSignal& stopOnSignal = *new StopOnSignal;
    QCoreApplication app(argc, argv);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(runjob::kHelp, stdout);
        return runjob::kSucceeded;
    }
    SourceOptions options;
    QStringList names;
    QString error;
    if (!ParseOptions(QCoreApplication::arguments().mid(1), options, names, error)) {
        return Fail(error);
    }
    if (names.size() != 2) {
        std::fputs(runjob::kHelp, stderr);
        return runjob::kFailed;
    }
    // The arguments are names from here; the script's own names are from
    // its folder.
    const QString scriptPath = QFileInfo(names[0]).absoluteFilePath();
    const QString logPath = QFileInfo(names[1]).absoluteFilePath();
    QStringList lines;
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
        return Fail(runjob::CannotRead(scriptPath, rtl::ExceptionMessage(e)));
    }
    {
        TReaderConnection c = driver.RConnection();
        Apply(options, c);
        driver.SetRConnection(c);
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
    // What the job did not use of the script, values of the source it lost,
    // and a rejected-records file that cannot be written, are said where the
    // user looks, not only in the log.
    const QString rejectedOpenError =
        ReaderMessages::RejectedOpenError(QString(), QString()).trimmed();
    driver.SetonWriteToLog([&progress, &rejectedOpenError](const TLogMessage& m) {
        if (m.Status == QLatin1String("Warning") &&
            (runjob::NamesScriptLine(m.MessageText) || runjob::SaysValuesLost(m.MessageText))) {
            progress.End();
            PrintLine(stderr, runjob::Warning(m.MessageText));
        } else if (m.Status == QLatin1String("Error") &&
                   m.MessageText.startsWith(rejectedOpenError)) {
            progress.End();
            PrintLine(stderr, runjob::FirstError(m.MessageText));
        }
    });

    stopOnSignal.Watch(driver);
    const bool ok = driver.ImportData(error);
    stopOnSignal.Done();
    driver.WriteStatistics();
    progress.End();

    const TJobFigures f = driver.Figures();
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
                                      f.Filtered, f.NotLoaded, f.UnknownOutcome,
                                      rejectedWritten ? rejectedPath : QString()));
    if (!ok) {
        return runjob::kFailed;
    }
    return f.Rejected > 0 ? runjob::kRowsRejected : runjob::kSucceeded;
}
