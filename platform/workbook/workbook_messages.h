// The message texts of the workbook reader. Every failure to read a file is
// one WorkbookError whose text is CannotOpenWorkbookMessage of the file and
// one of the reasons below.
#pragma once

#include <QString>

namespace kestrava::workbook {

// The two-argument arg fills both places in one pass, so a "%2" inside the file name stays as it
// is.
inline QString CannotOpenWorkbookMessage(const QString& file, const QString& reason) {
    return QStringLiteral("Cannot open workbook %1: %2").arg(file, reason);
}

namespace reasons {

inline QString NotAWorkbook() {
    return QStringLiteral("the file is neither an XLSX nor an XLS workbook");
}
inline QString Encrypted() {
    return QStringLiteral("the workbook is encrypted");
}
inline QString DamagedZip(const QString& detail) {
    return QStringLiteral("damaged ZIP package (%1)").arg(detail);
}
inline QString NoWorkbookPart() {
    return QStringLiteral("the package holds no workbook part");
}
inline QString MissingPart(const QString& part) {
    return QStringLiteral("the package has no part %1").arg(part);
}
inline QString PartTooLarge(const QString& part, qint64 limit) {
    return QStringLiteral("part %1 expands beyond the limit of %2 bytes").arg(part).arg(limit);
}
// A limit of 4294967296 bytes does not fit in 32 bits, hence qint64.
inline QString PackageTooLarge(qint64 limit) {
    return QStringLiteral("the package expands beyond the limit of %1 bytes").arg(limit);
}
// The limit is a ratio, not a byte count: with 200, a part packed to 1,000 bytes passes it beyond
// 200,000 bytes.
inline QString PartRatioTooHigh(const QString& part, int limit) {
    return QStringLiteral("part %1 expands more than %2 times its compressed size")
        .arg(part)
        .arg(limit);
}
inline QString NotWellFormed(const QString& part, int line, const QString& detail) {
    return QStringLiteral("part %1 is not well-formed XML (line %2: %3)")
        .arg(part)
        .arg(line)
        .arg(detail);
}
inline QString DocumentTypeDeclaration(const QString& part) {
    return QStringLiteral("part %1 holds a document type declaration").arg(part);
}
inline QString BadCell(const QString& part, const QString& detail) {
    return QStringLiteral("part %1 holds a damaged cell (%2)").arg(part, detail);
}
inline QString DamagedCompoundFile(const QString& detail) {
    return QStringLiteral("damaged compound file (%1)").arg(detail);
}
inline QString NoWorkbookStream() {
    return QStringLiteral("the compound file holds no workbook stream");
}
inline QString UnsupportedBiff(const QString& version) {
    return QStringLiteral("the XLS file is %1, which is not read").arg(version);
}
// The type is padded to four lowercase hexadecimal digits, so 6 reads "0x0006"; the offset stays
// decimal.
inline QString DamagedRecord(int type, qint64 offset, const QString& detail) {
    return QStringLiteral("damaged record 0x%1 at offset %2 (%3)")
        .arg(type, 4, 16, QChar(u'0'))
        .arg(offset)
        .arg(detail);
}
inline QString RecordTooShort(int type, qint64 offset) {
    return QStringLiteral("record 0x%1 at offset %2 is too short")
        .arg(type, 4, 16, QChar(u'0'))
        .arg(offset);
}
// Counted from 1, IV is column 9 * 26 + 22 = 256, the last one a BIFF sheet has. The column itself
// prints as a number, not as letters.
inline QString ColumnBeyondIV(int col) {
    return QStringLiteral("column %1 is beyond IV").arg(col);
}
inline QString BrokenSharedStrings() {
    return QStringLiteral("broken shared string table");
}
// A qint64 holds every unsigned 32-bit index without a change of sign.
inline QString NoSuchSharedString(qint64 index) {
    return QStringLiteral("shared string %1 does not exist").arg(index);
}
// The position is the caller's own, so a request for sheet 0 prints "no sheet 0".
inline QString NoSuchSheet(int position) {
    return QStringLiteral("the workbook has no sheet %1").arg(position);
}

}  // namespace reasons

// The warnings about a part of the file that could not be read while the
// rest of it was: one cell or one number format.
inline QString UnreadCell(const QString& sheet, const QString& cell, const QString& why) {
    // Filled in one pass, so a sheet named "%2" keeps its name. The reason is a bare phrase such
    // as "shared string 99999 does not exist", which reads on inside the brackets.
    return QStringLiteral("Workbook sheet %1, cell %2 could not be read (%3); it is left empty")
        .arg(sheet, cell, why);
}
// For a record that ends before its cell can be told: the type and offset locate it instead.
inline QString UnreadRecord(const QString& sheet, int type, qint64 offset) {
    return QStringLiteral(
               "Workbook sheet %1: the cell record 0x%2 at offset %3 is too short to name its "
               "cell; it is left out")
        .arg(sheet)
        .arg(type, 4, 16, QChar(u'0'))
        .arg(offset);
}
// Names no sheet, since a format can serve cells on several; the reason carries the place, such as
// "record 0x041e at offset 511 is too short".
inline QString UnreadFormat(const QString& why) {
    return QStringLiteral(
               "A number format of the workbook could not be read (%1); its cells "
               "show as General")
        .arg(why);
}

}  // namespace kestrava::workbook
