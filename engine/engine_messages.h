// The texts of the import engine: log lines of the job driver, its error
// texts and the job script reader's conversion errors. The log words and
// texts are read by users and by tools that scan logs; keep them as they are.
//
// Threading: constants and pure functions.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/log/log_value.h"

namespace kestrava::msg {

// A row failure of a target module; kNoRowMatched for an update or delete
// whose key matched no row. The server's text may quote the row's values,
// so it is escaped.
inline const QString kNoRowMatched =
    QStringLiteral("No row with the key values was found; record rejected");
// Only the error passes through LogValue. The blank after the colon sets this prefix apart from
// the "Record/Line:" of the stop texts below, so a search for one form misses the other.
inline QString RecordFailed(std::int64_t record, const QString& error) {
    return QStringLiteral("Record/Line: %1 ").arg(record) + LogValue(error);
}

// The level words of a log line. The driver's tests find a failure by the word Error followed by a
// tab, so a changed word breaks such searches.
inline const QString kInformation = QStringLiteral("Information");
inline const QString kWarning = QStringLiteral("Warning");
inline const QString kError = QStringLiteral("Error");

inline const QString kStarting = QStringLiteral("Starting...");
inline const QString kCheckingData = QStringLiteral("Checking Data...");
inline const QString kExecutionAborted = QStringLiteral("Execution Aborted");
// Where a requested stop ended a row.
inline QString StoppedInField(std::int64_t record, const QString& field) {
    // The number is filled first and holds only digits, so it cannot bring in a new marker. The
    // field name goes in last and is not scanned again, even if it contains a percent sign.
    return QStringLiteral("Record/Line:%1 Stopped while calculating field %2")
        .arg(record)
        .arg(field);
}
inline QString StoppedInFilter(std::int64_t record) {
    return QStringLiteral("Record/Line:%1 Stopped while testing the filter").arg(record);
}
inline QString StoppedBeforeRow(std::int64_t record) {
    return QStringLiteral("Record/Line:%1 Stopped before the row").arg(record);
}
inline const QString kImportFinished = QStringLiteral("Import is finished");
// The last line of a job that failed or was rolled back; of one the user
// stopped, the second.
inline const QString kImportFailed = QStringLiteral("Import has failed");
inline const QString kImportStopped = QStringLiteral("Import was stopped");
inline const QString kWrongPivotParameters = QStringLiteral("Wrong pivot table parameters");
inline const QString kNoUpdateKey = QStringLiteral("No Update Key Field Was specified");
inline const QString kSelectConnectionType =
    QStringLiteral("Please select appropriate connection type");
inline const QString kExecutingSql = QStringLiteral("Executing Sql...");
inline const QString kExecutingSqlScript = QStringLiteral("Executing Sql Script...");
inline const QString kDone = QStringLiteral("Done!");
// Joined with + instead of arg(), so percent signs in the driver's text stay as they are. The
// trailing blank of the literal separates the cause.
inline QString FailedToConnect(const QString& error) {
    return QStringLiteral("Failed to connect ") + error;
}
// Without a cause and without the trailing blank of FailedToConnect, as nothing follows it.
inline const QString kFailedToConnectJdbc = QStringLiteral("Failed to connect");
inline QString FailedToDisconnect(const QString& error) {
    return QStringLiteral("Failed to disconnect ") + error;
}
inline QString NoSqlConnection(int kind) {
    return QStringLiteral("The target type %1 has no ODBC connection for running SQL").arg(kind);
}
inline const QString kNoSqlScriptConnection =
    QStringLiteral("No connection for running SQL is open");

inline QString TargetTable(const QString& table) {
    return QStringLiteral("Target Table: ") + table;
}
// The misspelling and the two blanks are part of the log format.
inline QString TransformationTypeLine(const QString& text) {
    return QStringLiteral("Trasnformation Type:  ") + text;
}
// RecordsLine("Inserted", 2) gives "Inserted: 2 Record(s)", the form the driver's tests search
// for. The label is read as Latin-1, and the number has no group separators.
inline QString RecordsLine(const char* what, long long n) {
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::number(n) +
           QStringLiteral(" Record(s)");
}

inline const QString kReadFailed = QStringLiteral("Reading the source failed");
inline const QString kNotStarted = QStringLiteral("The import has not been started");

inline QString NoTargetModule(int kind) {
    return QStringLiteral("No target module is available for the target type %1").arg(kind);
}
inline QString ApplicationTargetAddsOnly() {
    return QStringLiteral("The Application target can only add records");
}

// File and cause are appended as plain text with one blank between them, so a percent sign in a
// path does no harm.
inline QString CannotOpenLog(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot access(Create) log file ") + file + QStringLiteral(" ") + cause;
}

// --- The job script reader ---------------------------------------------------
// Errors refuse the script; each is placed with ScriptLineError. Warnings
// name their line themselves.

// Every text is filled in one pass, so a value holding "%1" is not filled again.
inline QString Decimal(long long n) {
    // The arg() overload that fills several markers at once takes strings only, so numbers are
    // converted here first. QString::number ignores the locale: 10000 stays "10000".
    return QString::number(n);
}

inline QString ScriptLineError(qsizetype line, const QString& error) {
    return QStringLiteral("Job script line %1: %2").arg(Decimal(line), error);
}
// Both limits are shown as allowed values. The function only words the refusal; the caller does
// the range check and passes the limits it used.
inline QString NotAWholeNumber(const QString& key, const QString& text, long long min,
                               long long max) {
    return QStringLiteral("%1: '%2' is not a whole number from %3 to %4")
        .arg(key, text, Decimal(min), Decimal(max));
}
// The text comes first and the key second, the reverse of the neighbouring functions. Both are
// strings, so swapped arguments compile and only the message is wrong.
inline QString NotAValidValue(const QString& text, const QString& key) {
    return QStringLiteral("'%1' is not a valid value of %2").arg(text, key);
}
// The values arrive as one ready text and are shown as given; no list is joined here.
inline QString NotOneOf(const QString& key, const QString& text, const QString& values) {
    return QStringLiteral("%1: '%2' is not one of %3").arg(key, text, values);
}
inline QString NotABoolean(const QString& key, const QString& text) {
    return QStringLiteral("%1: '%2' is not True or False").arg(key, text);
}
// Makes a longer key for the other messages: "Key" and "City" give "Key of the field City", which
// can stand as the key in NotABoolean, so the reader learns which block is meant.
inline QString FieldBlockKey(const QString& key, const QString& field) {
    return QStringLiteral("%1 of the field %2").arg(key, field);
}
inline QString BadSourceFieldLine(const QString& line) {
    return QStringLiteral("'%1' is not a valid source field line").arg(line);
}
// Positions count from 1. The pair [0,0] is the exception for sources without fixed positions, as
// the web job test writes for its feed field. For start 0 and end 10 the message shows [0,10].
inline QString BadSourceFieldPositions(const QString& key, long long start, long long end,
                                       long long longest) {
    return QStringLiteral(
               "%1: the positions [%2,%3] are not characters of a line (from 1 to %4; [0,0] "
               "where positions do not matter)")
        .arg(key, Decimal(start), Decimal(end), Decimal(longest));
}
// The protected form of the script's secret values.
inline QString SecretKeyUnreadable(const QString& file, const QString& cause) {
    // The cause completes the sentence after the colon, which is why the kSecretKey texts below
    // start in lower case with "it" or "its" and have no full stop. A new cause should keep that
    // form.
    return QStringLiteral("The key file %1 for protected job script values cannot be used: %2")
        .arg(file, cause);
}
inline const QString kSecretKeyDamaged = QStringLiteral("it does not hold a key");
inline const QString kSecretKeyNoFolder = QStringLiteral("its folder cannot be made");
inline const QString kSecretKeyNotWritten = QStringLiteral("it cannot be written");
inline const QString kSecretKeyIsLink =
    QStringLiteral("it is a symbolic link; put the key file itself in its place");
inline const QString kSecretKeyNotAFile = QStringLiteral("it is not a regular file");
inline const QString kSecretKeyOtherOwner =
    QStringLiteral("it belongs to another user; make it yours with chown, then chmod 600");
// Worded as a cause too, but it needs the file name for the command it suggests, so the path
// appears twice when this text is put into SecretKeyUnreadable.
inline QString SecretKeyOpenToOthers(const QString& file) {
    return QStringLiteral(
               "other users can read or change it; make it private with: chmod 600 %1 "
               "(and chmod 700 its folder)")
        .arg(file);
}
inline const QString kSecretCipherUnavailable =
    QStringLiteral("AES-256-GCM is not available in libgcrypt");
// Names the key only. The protected value is left out, so it does not reach the log through this
// message.
inline QString SecretNotReadable(const QString& key) {
    return QStringLiteral(
               "%1: the protected value cannot be read with this user's key (written by "
               "another user, or damaged)")
        .arg(key);
}
// An error, so it holds no line number itself; ShortFieldBlock is the warning for a block that
// merely lacks its last lines.
inline QString ScriptEndsInFieldBlock(const QString& field) {
    return QStringLiteral("the script ends inside the field block of %1").arg(field);
}

// An empty section means that no section has begun yet and picks the first text. Each branch has
// its own arg() call because the first text has no third marker, and Qt warns about an argument
// that finds no marker.
inline QString UnknownKey(qsizetype line, const QString& key, const QString& section) {
    return section.isEmpty() ? QStringLiteral(
                                   "Job script line %1: the key '%2' stands before the first "
                                   "section; the line is not read")
                                   .arg(Decimal(line), key)
                             : QStringLiteral(
                                   "Job script line %1: the key '%2' is not known in the %3 "
                                   "section; the line is not read")
                                   .arg(Decimal(line), key, section);
}
// The section names are written out in the text, so a section added to the reader has to be added
// here as well.
inline QString UnknownSection(qsizetype line, const QString& text) {
    return QStringLiteral(
               "Job script line %1: '%2' is not a section (Datasource, SourceFields, "
               "DataTarget, SqlBefore, SqlAfter); the lines up to the next section "
               "are not read")
        .arg(Decimal(line), text);
}
inline QString SourceKindNotRead(qsizetype line, const QString& kind) {
    return QStringLiteral(
               "Job script line %1: the source kind %2 is not read from a job "
               "script; the source kind stays as the host set it")
        .arg(Decimal(line), kind);
}
inline QString DuplicateFieldBlock(qsizetype line, const QString& field, qsizetype first) {
    return QStringLiteral(
               "Job script line %1: a second field block for %2; only the first one "
               "(line %3) is read")
        .arg(Decimal(line), field, Decimal(first));
}
// The markers are not in reading order: the key, %3, is printed before the field, %2. Field City,
// key Default and place Format give "the Default line of the field block of City stands where its
// Format line belongs". Arguments must follow the numbers, not the sentence.
inline QString FieldBlockLineOutOfPlace(qsizetype line, const QString& field, const QString& key,
                                        const QString& place) {
    return QStringLiteral(
               "Job script line %1: the %3 line of the field block of %2 stands "
               "where its %4 line belongs; it is not read")
        .arg(Decimal(line), field, key, place);
}
inline QString FlagAfterBlanks(qsizetype line, const QString& key, const QString& text) {
    return QStringLiteral(
               "Job script line %1: %2: '%3' is not True or False, which must follow the '=' "
               "at once; the line is not read")
        .arg(Decimal(line), key, text);
}
// Here too the key is printed before the field. Unlike UnknownKey, which costs one line, this
// refuses the whole script, so the text has no line number of its own. The list follows the order
// of the lines in a block and must match what the reader accepts.
inline QString UnknownFieldBlockLine(const QString& field, const QString& key) {
    return QStringLiteral(
               "the key '%2' is not a line of a field block (Mapping, MappedTo, Calculated, "
               "Format, Default, IfNull, IfError, Key, Notes); the field block of %1 cannot be "
               "read")
        .arg(field, key);
}
// The key is the line the block stopped before, not the last one it had. Lines already read count;
// only the rest falls back to defaults.
inline QString ShortFieldBlock(qsizetype line, const QString& field, const QString& key) {
    return QStringLiteral(
               "Job script line %1: the field block of %2 ends before its %3 line; "
               "what it lacks keeps the target's defaults")
        .arg(Decimal(line), field, key);
}

// --- The job's start ---------------------------------------------------------

inline const QString kNoSourceFields =
    QStringLiteral("The job script lists no source fields (section SourceFields)");
inline const QString kNoFieldBlocks =
    QStringLiteral("The job script has no field blocks, so no target field is mapped");
inline const QString kNoTargetType =
    QStringLiteral("No target type is set: the job names no DataTargetType");
// The case where no column at all is mapped; a single block naming an unknown column gets
// UnknownTargetColumn instead.
inline QString NothingMapped(const QString& table) {
    return QStringLiteral(
               "No column of the target table %1 is mapped by the job script's "
               "field blocks")
        .arg(table);
}
inline QString UnknownTargetColumn(const QString& table, const QString& field, qsizetype line) {
    return QStringLiteral(
               "The target table %1 has no column %2 (field block at job script "
               "line %3); the block is not read")
        .arg(table, field, Decimal(line));
}
// Compare UnknownTargetColumn: there the block is dropped, here the target field exists and stays
// mapped, but gets null. The first name is the target field, the quoted one the source field it
// asks for.
inline QString UnknownSourceField(const QString& field, const QString& mappedTo, qsizetype line) {
    return QStringLiteral(
               "The field %1 is mapped to '%2' (field block at job script line %3), which "
               "is not a source field of the job script; the field is null")
        .arg(field, mappedTo, Decimal(line));
}
// The value is printed before the field although it is the second argument. A format may itself
// hold percent signs, so all four texts must be filled in a single call.
inline QString BadDefault(const QString& field, const QString& value, const QString& format,
                          const QString& why) {
    return QStringLiteral("The Default '%2' of the field %1 does not fit its Format %3: %4")
        .arg(field, value, format, why);
}

}  // namespace kestrava::msg
