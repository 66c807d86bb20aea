// The message texts of the workbook reader. Every failure to read a file is
// one WorkbookError whose text is CannotOpenWorkbookMessage of the file and
// one of the reasons below.
#pragma once

#include <QString>

namespace kestrava::workbook {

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
inline QString PackageTooLarge(qint64 limit) {
    return QStringLiteral("the package expands beyond the limit of %1 bytes").arg(limit);
}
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
inline QString OldBiff() {
    return QStringLiteral("the XLS file was written before Excel 97 (BIFF5 or older)");
}
inline QString DamagedRecord(int type, qint64 offset, const QString& detail) {
    return QStringLiteral("damaged record 0x%1 at offset %2 (%3)")
        .arg(type, 4, 16, QChar(u'0'))
        .arg(offset)
        .arg(detail);
}
inline QString BrokenSharedStrings() {
    return QStringLiteral("broken shared string table");
}
inline QString NoSuchSharedString(qint64 index) {
    return QStringLiteral("shared string %1 does not exist").arg(index);
}
inline QString NoSuchSheet(int position) {
    return QStringLiteral("the workbook has no sheet %1").arg(position);
}

}  // namespace reasons
}  // namespace kestrava::workbook
