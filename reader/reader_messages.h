// The log texts and error messages of the data reader, in one place.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kestrava::ReaderMessages {

// These three are the severity argument of WriteToLog. As inline variables they are one object
// shared by all source files that include the header.
inline const QString kInformation = QStringLiteral("Information");
inline const QString kWarning = QStringLiteral("Warning");
inline const QString kError = QStringLiteral("Error");

inline QString CannotWriteTemporaryFile(const QString& reason) {
    return QStringLiteral("Cannot write the temporary file of the source's rows: ") + reason;
}

// A web request that sends a password where it can be read on the way.
inline QString PasswordInClear(const QString& where) {
    // TDataReader logs this once per distinct value of where in a read, so the value should name
    // the place and not the single request.
    return QStringLiteral("The password for %1 travels unencrypted (not over https)").arg(where);
}
// A source field the job lists that a source with fields of its own lacks.
inline QString NoSuchSourceField(const QString& name, const QStringList& names) {
    // Both values go in with one arg call, which does not search inserted text for markers: a
    // field named "Rate%2" stays as it is instead of swallowing the field list.
    return QStringLiteral("The source has no field %1 of the job script's SourceFields; its "
                          "fields are %2")
        .arg(name, names.join(QStringLiteral(", ")));
}
// The bound of a value's size (ValueSizeLimit), and how a user raises it.
inline QString ValueSizeBound(qint64 bytes) {
    constexpr qint64 kMiB = qint64(1) << 20;
    // Whole mebibytes are shown as such and anything else to the byte, so the text never rounds:
    // 67108864 gives "64 MiB", 1500000 gives "1500000 bytes".
    const QString size = bytes % kMiB == 0 ? QStringLiteral("%1 MiB").arg(bytes / kMiB)
                                           : QStringLiteral("%1 bytes").arg(bytes);
    return size + QStringLiteral(", the most a read takes (raise it with the job script's "
                                 "MaxValueSize=MiB or run_job --max-value-size MiB)");
}
// A source opened for its field names that named none.
inline const QString kSourceNamedNoFields =
    QStringLiteral("The source gave no table or select whose fields could be read");
// A listed field of a source read by position whose name is another
// column's header.
inline QString HeaderAtOtherPosition(const QString& name, qsizetype position, qsizetype column) {
    // The marker %2 stands twice in the text, and one arg call fills both. For City, 3 and 5 it
    // says that City is listed as field 3, that the header has it as column 5, and that the field
    // reads column 3.
    return QStringLiteral("The job script's SourceFields list %1 as field %2, but the header "
                          "has it as column %3; the field reads column %2")
        .arg(name)
        .arg(position)
        .arg(column);
}
inline QString CouldNotConnect(const QString& message) {
    return QStringLiteral("Could not connect: ") + message;
}
// No space stands before the marker, so what must bring its own, as kFiles, kSheets and kTables
// do.
inline QString CouldNotFind(const QString& what) {
    return QStringLiteral("Could not find any%1 to read").arg(what);
}
// A sheet, range, table, tag or entity set the job names and the source
// lacks, with what the source has. Long lists name the first
// kNamesListed, enough to spot a misspelling without flooding the log.
inline constexpr qsizetype kNamesListed = 50;
inline QString NotInSource(const QString& what, const QString& name, const QString& source,
                           const QStringList& has) {
    // mid stops at the end of a shorter list, so no size check is needed. With 53 names the first
    // 50 are joined and " and 3 more" follows; with exactly 50 nothing is added.
    QString list = has.mid(0, kNamesListed).join(QStringLiteral(", "));
    if (has.size() > kNamesListed) {
        list += QStringLiteral(" and %1 more").arg(has.size() - kNamesListed);
    }
    // Without this the sentence would end in "it has: " and look cut off.
    if (has.isEmpty()) {
        list = QStringLiteral("nothing");
    }
    // All four texts are inserted in one pass, so a percent sign in a sheet or file name cannot be
    // mistaken for a marker.
    return QStringLiteral("The %1 \"%2\" is not in %3; it has: %4").arg(what, name, source, list);
}
// Nouns for the first argument of NotInSource, whose text has its own spaces around them; they
// must stay without the leading space that the plural texts below need.
inline const QString kSheet = QStringLiteral("sheet");
inline const QString kRange = QStringLiteral("range");
inline const QString kTable = QStringLiteral("table");
inline const QString kTag = QStringLiteral("tag");
inline const QString kEntitySet = QStringLiteral("entity set");
// The leading space is part of these three texts, because CouldNotFind puts them directly after
// "any".
inline const QString kFiles = QStringLiteral(" File(s)");
inline const QString kSheets = QStringLiteral(" sheets");
inline const QString kTables = QStringLiteral(" tables");
inline QString Path(const QString& path) {
    return QStringLiteral("Path: ") + path;
}
inline QString Mask(const QString& mask) {
    return QStringLiteral("Mask: ") + mask;
}
// The count goes in first: digits cannot form a new marker for the second arg call. Found(3,
// kFoundTables) gives "Found: 3 Table(s) to read".
inline QString Found(qsizetype count, const QString& what) {
    return QStringLiteral("Found: %1%2 to read").arg(count).arg(what);
}
// Like kFiles, these begin with a space, since Found, ReadingFirst and the "Reading all" texts set
// them directly behind a number or word.
inline const QString kFoundFiles = QStringLiteral(" files");
inline const QString kFoundSheets = QStringLiteral(" Sheet(s)");
inline const QString kFoundTables = QStringLiteral(" Table(s)");
inline QString SkippedNotUtf8Name(const QString& file) {
    return QStringLiteral("%1 is left out: its name is not valid UTF-8 text (shown with U+FFFD)")
        .arg(file);
}
inline QString SkippedNotRegularFile(const QString& file) {
    return QStringLiteral(
               "%1 is left out: it is not a regular file (a named pipe, socket, device or "
               "broken link)")
        .arg(file);
}
inline QString ReadingAllFiles() {
    return QStringLiteral("Reading all%1").arg(kFoundFiles);
}
inline QString ReadingAllSpecified(const QString& what) {
    return QStringLiteral("Reading all specified%1").arg(what);
}
// ReadingFirst(2, kFoundSheets) gives "Reading first 2 Sheet(s)". FindSourceFiles and ReadTables
// use it whenever ReadAllTables is off, even if n then covers all entries.
inline QString ReadingFirst(qsizetype n, const QString& what) {
    return QStringLiteral("Reading first %1%2").arg(n).arg(what);
}
inline QString FileNotFound(const QString& path) {
    return QStringLiteral("File not found: ") + path;
}
inline const QString kNotAnHL7Message = QStringLiteral(
    "A frame that is not an HL7 message (it begins with no MSH, BHS or FHS "
    "segment) was not taken");
inline const QString kNoMultipartBoundary =
    QStringLiteral("The multipart body ends before its first boundary line");
// A listener's error that peers repeated, `times` more since it was last logged.
inline QString RepeatedPeerError(const QString& error, int times) {
    // The arg call binds to the literal alone and not to the joined text, so a percent sign in an
    // error caused by a peer's data is left untouched.
    return error + QStringLiteral(" (%1 more times since the last such line)").arg(times);
}
inline QString SourceFile(const QString& file) {
    return QStringLiteral("Source File: ") + file;
}
// The count comes as text because the caller has already put in the thousands separators.
inline QString Read(const QString& count) {
    return QStringLiteral("Read: ") + count + QStringLiteral(" Records/Lines/Messages (in total)");
}
inline QString PerSecond(const QString& rate) {
    return QStringLiteral("Records/Lines/Messages per second: ") + rate;
}
// The label is read as Latin-1, so it must be a null-terminated literal without characters beyond
// that set. Count("Rejected", "12") gives "Rejected: 12 Record(s)".
inline QString Count(const char* what, const QString& count) {
    return QString::fromLatin1(what) + QStringLiteral(": ") + count + QStringLiteral(" Record(s)");
}
inline QString TimeTaken(const QString& time) {
    return QStringLiteral("Time Taken: ") + time;
}
inline QString RecordLimit(const QString& n) {
    return QStringLiteral("Read first ") + n + QStringLiteral(" records/lines/messages");
}
inline QString RecordCount(qint64 n) {
    return QStringLiteral("Data Source has: %1 Record(s)").arg(n);
}
inline QString SourceOpenError(const QString& file, const QString& text) {
    return QStringLiteral("Cannot open source file ") + file +
           QStringLiteral(" Or file name is empty  ") + text;
}
inline QString RejectedOpenError(const QString& path, const QString& cause) {
    return QStringLiteral("Cannot access(Create) file of rejected records") + path +
           QStringLiteral(" ") + cause;
}
// Ends in a tab, which parts the prefix from the log text that follows it.
inline QString ReaderNamePrefix(const QString& description) {
    return QStringLiteral("Reader:{") + description + QStringLiteral("}\t");
}
inline QString RowReaderNotBuilt(const QString& kindName) {
    return QStringLiteral(
               "The source kind %1 cannot be read: its row reader is not part of this "
               "build")
        .arg(kindName);
}
// ReadTables throws this as a ReaderError and catches it itself, so it shows up as an error line
// and not as an exception from the read.
inline const QString kNoTableLister =
    QStringLiteral("Table lists cannot be read: no metadata module is registered");

// Text and Application sources.
inline QString LinesRead(const QString& count) {
    return QStringLiteral("Read ") + count + QStringLiteral(" Line(s)");
}
inline QString LineLimit(const QString& n) {
    return QStringLiteral("Read first ") + n + QStringLiteral(" lines");
}
inline QString LongLines(qint64 lines, qsizetype fields, qint64 first) {
    return QStringLiteral(
               "%1 line(s) held more values than the %2 source field(s); the values beyond "
               "were not read (first: line %3)")
        .arg(lines)
        .arg(fields)
        .arg(first);
}
// The counterpart of LongLines with the same arguments in the same order: here the row is kept and
// its missing fields become null, there the surplus values are dropped.
inline QString ShortLines(qint64 lines, qsizetype fields, qint64 first) {
    return QStringLiteral(
               "%1 line(s) held fewer values than the %2 source field(s); the missing fields "
               "are null (first: line %3)")
        .arg(lines)
        .arg(fields)
        .arg(first);
}
inline QString UnterminatedQuote(qint64 line) {
    return QStringLiteral(
               "The quoted value opened on line %1 is not closed before the end of the data; "
               "it holds the rest of the data")
        .arg(line);
}
// The encoding is filled in after the line count and before the first line's number, matching the
// marker order; swapping the calls would swap the values.
inline QString InvalidBytes(qint64 lines, const QString& encoding, qint64 first) {
    return QStringLiteral(
               "%1 line(s) held bytes that are not valid %2 text; each was read as the "
               "replacement character U+FFFD (first: line %3)")
        .arg(lines)
        .arg(encoding)
        .arg(first);
}
inline const QString kLoneLFLineEnds = QStringLiteral(
    "The file's lines end with LF alone, not with the line terminator {CR}+{LF}: each LF is "
    "read as a line end");
inline const QString kLoneCRLineEnds = QStringLiteral(
    "The file's lines end with CR alone, not with the line terminator {CR}+{LF}: each CR is "
    "read as a line end");
// The sizes are turned into text first because the two-value form of arg takes strings.
// FileGotShorter(1000, 600) reports 1000 bytes when opened and 600 at the end.
inline QString FileGotShorter(std::int64_t atOpen, std::int64_t now) {
    return QStringLiteral(
               "The file got shorter while it was read (%1 bytes when opened, %2 at the end): "
               "it was cut, and its last row may be cut short")
        .arg(QString::number(atOpen), QString::number(now));
}
// Shows the setting values beside the line count so that the cause can be checked: 3 lines with
// HeaderLines=2 and FooterLines=1 leave no row.
inline QString NoDataLines(std::int64_t lines, std::int64_t header, std::int64_t footer) {
    return QStringLiteral(
               "No row was read: the file's %1 line(s) are all header or footer lines "
               "(HeaderLines=%2, FooterLines=%3)")
        .arg(QString::number(lines), QString::number(header), QString::number(footer));
}
inline QString Utf8ReadAsAnsi(std::int64_t line) {
    return QStringLiteral(
               "The file has no byte-order mark and is read as ANSI text (FileEncoding=0), "
               "but its characters beyond ASCII are valid UTF-8 (first: line %1): with "
               "FileEncoding=2 it is read as UTF-8")
        .arg(QString::number(line));
}
inline const QString kSampleData = QStringLiteral("Sample data...");

// File-system source.
inline QString FileGone(const QString& file) {
    return QStringLiteral("File ") + file +
           QStringLiteral(" no longer exists; its row holds no size, times or data");
}
// For a file that could not be opened at all, whose row still appears without data; FileReadError
// below is the text for a failed read. Name and cause are inserted together, so a name such as
// "100%2.txt" is shown unchanged.
inline QString FileNotReadable(const QString& file, const QString& cause) {
    return QStringLiteral("File %1 cannot be opened (%2); its row holds no data").arg(file, cause);
}
inline QString NotRegularNoData(const QString& file) {
    return QStringLiteral(
               "%1 is not a regular file (a named pipe, socket or device); its row "
               "holds no data")
        .arg(file);
}
inline QString FileReadError(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot read file ") + file + QStringLiteral(": ") + cause;
}
inline const QString kBinaryData = QStringLiteral("Binary Data...");

}  // namespace kestrava::ReaderMessages
