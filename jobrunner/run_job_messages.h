// The texts of run_job: its help, its own errors about the script file and
// the lines it prints for a job.
//
// Threading: constants and pure functions.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <cstdint>

namespace kestrava::runjob {

// Exit statuses.
constexpr int kSucceeded = 0;
// Covers a job that failed, one that could not start and one stopped by a signal, so the status
// alone does not tell a caller which of them happened.
constexpr int kFailed = 1;
// The job itself succeeded here. A caller that treats any nonzero status as a failure would count
// a finished import as a failed one.
constexpr int kRowsRejected = 2;
constexpr int kNotAvailable = 3;

// The status numbers in the last part are typed by hand, so they must change together with the
// constants above. The test HelpAndUsage matches three pieces of this text literally: the first
// usage line, the start of the --source-kind entry and the start of the line for status 2.
inline const char* const kHelp =
    "Usage: run_job [OPTION...] SCRIPT LOGFILE\n"
    "       run_job --help\n"
    "\n"
    "Runs the import job script SCRIPT through the job driver, with the connections\n"
    "the script names. Relative file names inside the script (source files, SQLite\n"
    "databases) are taken from the script's folder; SCRIPT and LOGFILE from the\n"
    "current folder. The job's log is appended to LOGFILE, and the rows it rejects\n"
    "to LOGFILE.rejected when the script says WriteRejected=True.\n"
    "\n"
    "What a host sets in the source connection, which a job script does not carry:\n"
    "  --source-kind KIND    the source kind: a DataSourceType word of job scripts,\n"
    "                        or HL7, HTTP, ODATA, POP3, IMAP4, FILESYSTEM, MSMQ,\n"
    "                        ACTIVEDIRECTORY (which scripts leave to the host)\n"
    "  --server ADDRESS      the server; for HL7 and HTTP the address listened on\n"
    "                        (default: every local address)\n"
    "  --port N              the port; for HL7 and HTTP the port listened on\n"
    "  --response-file FILE  HL7: the file whose text answers every message\n"
    "  --messages N          a listener or a message queue ends after N messages\n"
    "                        (default: a listener when stopped, a queue when no\n"
    "                        message comes within a second)\n"
    "  --queue-name NAME     MSMQ: the POSIX message queue read, such as /orders\n"
    "  --ad-source N         ACTIVEDIRECTORY: 0 users (default), 1 groups,\n"
    "                        2 computers, 3 groups of each user, 4 members of\n"
    "                        each group\n"
    "  --ad-mask MASK        ACTIVEDIRECTORY: only the objects whose CN matches\n"
    "                        MASK (* for any text)\n"
    "  --max-value-size MIB  text and XML sources: the most MiB one line, quoted\n"
    "                        value or element text may hold (default: the job\n"
    "                        script's MaxValueSize, else 64)\n"
    "Option files are taken from the current folder.\n"
    "\n"
    "SIGINT or SIGTERM stops the job as a host's Stop does: the rows the target\n"
    "kept stay (a listener's answered messages are committed), the figures are\n"
    "printed and the exit status is 1; a second signal ends run_job at once.\n"
    "\n"
    "Prints one line of figures on standard output; on standard error the job's\n"
    "first error, every warning that names a line or the source fields of the\n"
    "script (a misspelt key, a field block the job did not use, a source field that\n"
    "another column's header names) and, while a job runs longer than a second and\n"
    "standard error is a terminal, its progress.\n"
    "\n"
    "Exit status:\n"
    "  0  the job succeeded and rejected no row\n"
    "  1  the job failed, or could not start (its reason on standard error)\n"
    "  2  the job succeeded, but rejected rows (see LOGFILE and LOGFILE.rejected)\n"
    "  3  this build has no reader or target module for the script's kinds yet\n";

// Both values go in through one call of arg, which replaces the markers in a single pass. With two
// chained calls a script named "a%2.tjs" would have the reason put into its own name.
inline QString CannotRead(const QString& script, const QString& why) {
    return QStringLiteral("%1: %2").arg(script, why);
}
// Also the answer to a script of nothing but blanks and line ends, as the case "Empty" of the
// tests shows.
inline QString EmptyScript(const QString& script) {
    return QStringLiteral("%1: the job script is empty").arg(script);
}
inline QString NotText(const QString& script) {
    return QStringLiteral("%1: the job script is not text (it holds bytes that are not UTF-8)")
        .arg(script);
}
inline QString NoSourceKind(const QString& script) {
    return QStringLiteral(
               "%1: the job script names no source kind (DataSourceType= in its "
               "Datasource section)")
        .arg(script);
}
// `why` carries the refused value itself, so a bad kind reads "--source-kind: 'CSV' is not a
// source kind". As in CannotRead, one arg call keeps a percent sign in `option` from being taken
// for a marker.
inline QString BadOption(const QString& option, const QString& why) {
    return QStringLiteral("%1: %2").arg(option, why);
}
// A prefix for a whole reason: given the text of NoReader(4) it yields "not available yet: no
// reader for source kind 4".
inline QString NotAvailable(const QString& why) {
    return QStringLiteral("not available yet: %1").arg(why);
}
// The kind is printed as its number, not as the word a script or --source-kind uses for it.
inline QString NoReader(int kind) {
    return QStringLiteral("no reader for source kind %1").arg(kind);
}
inline QString NoTargetModule(int kind) {
    return QStringLiteral("no target module for kind %1").arg(kind);
}
// A Warning of the job that names a line or the source fields of its script.
inline bool NamesScriptLine(const QString& warning) {
    static const QRegularExpression line(
        QStringLiteral("\\bjob script line \\d|\\bjob script's SourceFields\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The pattern is searched for anywhere in the text; nothing ties it to the start.
    return line.match(warning).hasMatch();
}
// A Warning of the job that says values of the source were lost: lines of
// a text that held more values than the source fields, a workbook cell or
// number format that could not be read.
inline bool SaysValuesLost(const QString& warning) {
    // Each alternative needs its own ^, since an anchor binds only within its alternative. Case
    // counts here, unlike in NamesScriptLine. "2 line(s) held more values than the 2 source
    // field(s)" matches the first one; rewording such a warning where it is made would silently
    // keep it from matching.
    static const QRegularExpression lost(
        QStringLiteral("^\\d+ line\\(s\\) held more values than the \\d+ source field|"
                       "^Workbook sheet .*(could not be read|is too short to name its cell)|"
                       "^A number format of the workbook could not be read"));
    return lost.match(warning).hasMatch();
}
// No line end is included; on standard error the tests expect one after each such text.
inline QString Warning(const QString& warning) {
    return QStringLiteral("Warning: %1").arg(warning);
}
inline QString FirstError(const QString& error) {
    return QStringLiteral("Error: %1").arg(error);
}
inline QString JobFailed(const QString& error) {
    return QStringLiteral("job failed: %1").arg(error);
}

// The figures of a job in one line, those of rows a lost connection kept
// out or left unsure only when there are any; `rejectedFile` is named when
// rows went there.
inline QString Summary(std::int64_t read, std::int64_t inserted, std::int64_t updated,
                       std::int64_t deleted, std::int64_t rejected, std::int64_t filtered,
                       std::int64_t notLoaded, std::int64_t unknown, const QString& rejectedFile) {
    // The numbers are made into strings first so that one arg call can fill all six markers. The
    // order is part of the output: the tests compare the whole line.
    QString line =
        QStringLiteral(
            "read %1, inserted %2, updated %3, deleted %4, rejected %5, "
            "filtered %6")
            .arg(QString::number(read), QString::number(inserted), QString::number(updated),
                 QString::number(deleted), QString::number(rejected), QString::number(filtered));
    // The two optional figures keep a fixed order, so 560 and 10000 give ", not loaded 560,
    // outcome unknown 10000". Zero adds nothing, which leaves the usual line at six figures.
    if (notLoaded > 0) {
        line += QStringLiteral(", not loaded %1").arg(notLoaded);
    }
    if (unknown > 0) {
        line += QStringLiteral(", outcome unknown %1").arg(unknown);
    }
    // The semicolon divides the figures from the file name. Figures in run_job_test.cpp cuts the
    // line there before it splits at commas, so a comma in a path does no harm.
    if (!rejectedFile.isEmpty()) {
        line += QStringLiteral("; rejected records in ") + rejectedFile;
    }
    return line;
}

// One progress line; `percent` below 0 when the share of the source is not known.
inline QString Progress(std::int64_t rows, std::int64_t perSecond, double percent) {
    QString line =
        QStringLiteral("%1 rows, %2 rows/s").arg(QString::number(rows), QString::number(perSecond));
    // A share of exactly 0 is known and is printed as "0.0%"; only a negative one leaves the part
    // out.
    if (percent >= 0) {
        // The last % has no digit after it, so arg leaves it as a plain percent sign: 60 becomes
        // ", 60.0%".
        line += QStringLiteral(", %1%").arg(percent, 0, 'f', 1);
    }
    return line;
}

}  // namespace kestrava::runjob
