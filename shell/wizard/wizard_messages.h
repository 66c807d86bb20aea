// Texts of the wizard's runs and script files: log lines, status lines,
// default file names and errors.
#pragma once

#include <QString>

namespace kestrava::wizard::messages {

// Texts with nothing to fill in are constexpr char arrays, which need no construction at program
// start; texts that take values are functions that build a new QString on each call.
inline constexpr char kInformation[] = "Information";
inline constexpr char kWarning[] = "Warning";
inline constexpr char kError[] = "Error";

// Log lines of an export run.
inline constexpr char kExportingData[] = "Exporting Data";
// The trailing space is part of the text, so a file name can be appended directly.
inline constexpr char kExportFile[] = "Export file: ";
inline constexpr char kRecords[] = "Records:";
inline constexpr char kNoExportFile[] = "No export file or export directory is set";

// Status lines of an export run.
inline constexpr char kStatusSource[] = "Source:   ";
// The first five status labels are padded with spaces to ten characters, so values appended to
// them start in the same column of a fixed-width font. "Time:" takes five spaces, "Rec/Sec:" two.
// A new label of this kind should keep to that width.
inline constexpr char kStatusStarted[] = "Started:  ";
inline constexpr char kStatusTime[] = "Time:     ";
inline constexpr char kStatusRecSec[] = "Rec/Sec:  ";
inline constexpr char kStatusRecords[] = "Records:  ";
inline constexpr char kStatusTargetFile[] = "Target file: ";

// Below the common documents folder.
inline constexpr char kDefaultLogFile[] = "/Kornu/TollamX.log";
// Both default names start with a slash, so the folder put in front of them must not end with one.
inline constexpr char kDefaultRejectedFile[] = "/Kornu/Rejected Records.tab";

// Page validations.
inline constexpr char kSelectConfigurationFile[] =
    "Please Select a configuration file you would like to open";
inline constexpr char kSelectLogFile[] = "Please select a log file";
inline constexpr char kSelectRejectedFile[] = "Please select a rejected records file";
inline constexpr char kNameConfigurationFile[] =
    "Please enter a file name to save the configuration to";
inline QString ConfirmOverwrite(const QString& file) {
    return QStringLiteral("The file %1 already exists. Do you want to replace it?").arg(file);
}

// The Progress page.
inline constexpr char kExecutingSql[] = "Executing Sql:";
inline constexpr char kExecutionCompleted[] = "Execution Completed";
inline constexpr char kCheckLogFile[] = "Click next to check the log file";
inline constexpr char kDone[] = "Done!";
inline constexpr char kStopped[] = "Stopped";
inline constexpr char kFinished[] = "Finished";
// What a run that failed without a message of its own gives its host.
inline constexpr char kJobFailed[] = "The job has failed";
// The counts arrive as text, formatted by the caller. Both go into one arg call, which fills the
// two markers in a single pass: "3" and "120" give "3 of 120 record(s) were rejected".
inline QString RowsRejected(const QString& rejected, const QString& read) {
    return QStringLiteral("%1 of %2 record(s) were rejected").arg(rejected, read);
}
inline QString RowsRolledBack(const QString& count) {
    return QStringLiteral("%1 record(s) loaded were rolled back").arg(count);
}
inline QString StoppedByUser(const QString& read) {
    return QStringLiteral("Stopped by the user after %1 record(s)").arg(read);
}
inline QString FirstError(const QString& line) {
    return QStringLiteral("First error: %1").arg(line);
}

// What a job lacks before it can run: the Ready page lists it, a run
// that cannot start ends with it.
inline constexpr char kCannotRunYet[] = "The job cannot run yet:";
inline constexpr char kNoTextSourceFile[] = "Please provide Source text file name";
inline QString SourceFileNotFound(const QString& file) {
    return QStringLiteral("Source File: %1 not found!").arg(file);
}
// The kind that was asked for comes first and the text naming what can be loaded second; swapped
// arguments would still compile, as both are strings.
inline QString TargetKindNotAvailable(const QString& kind, const QString& available) {
    return QStringLiteral("%1 targets are not available here; this build loads into %2")
        .arg(kind, available);
}
inline QString TargetKindsAvailable(const QString& available) {
    return QStringLiteral("This build loads into %1").arg(available);
}
inline QString TargetTableNotFound(const QString& table) {
    return QStringLiteral("The target table %1 was not found or has no columns").arg(table);
}
// The cause is joined on with + and not through arg, so percent signs in a database message stay
// as they are.
inline QString FailedToGetFields(const QString& cause) {
    return QStringLiteral("Failed to get list of fields: ") + cause;
}
// Cancel while a job runs.
inline QString ConfirmCancelRun(const QString& read, bool kept) {
    // Only the middle clause depends on kept: true says the loaded rows stay, false that they are
    // rolled back. The caller has to pass what cancelling will really do to this job, because the
    // user decides by this sentence.
    return QStringLiteral("The job is still running (%1 record(s) read). Cancel stops it and "
                          "closes the wizard; %2. Stop the job and close?")
        .arg(read, kept ? QStringLiteral("the rows it has loaded stay in the target")
                        : QStringLiteral("the rows it has loaded so far are rolled back"));
}

// The Welcome page's links: the maker's web forum and support address.
inline constexpr char kForumAddress[] = "https://www.varnhold.com/forum";
inline constexpr char kSupportMail[] = "mailto:support@varnhold.com";

// File and cause are filled in by one arg call. With two chained calls, a file name containing
// "%2" would have the cause put inside it.
inline QString CannotOpenExportFile(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot open export file %1: %2").arg(file, cause);
}
inline QString ExportFileOutsideDirectory(const QString& table, const QString& directory) {
    return QStringLiteral("The file name of table %1 leaves the export directory %2")
        .arg(table, directory);
}
// The numbers are turned into text first, so all three values fit the single-pass arg call, and
// QString::number adds no grouping marks. For "a.txt", 3 and 1252 the text reads: Export file
// a.txt: 3 character(s) that code page 1252 cannot hold were written as "?".
inline QString CharactersNotHeld(const QString& file, qint64 count, int codePage) {
    return QStringLiteral("Export file %1: %2 character(s) that code page %3 cannot hold were "
                          "written as \"?\"")
        .arg(file, QString::number(count), QString::number(codePage));
}

inline QString ScriptFileUnreadable(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot read the configuration file %1: %2").arg(file, cause);
}
inline QString ScriptFileUnwritable(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot save the configuration file %1: %2").arg(file, cause);
}

}  // namespace kestrava::wizard::messages
