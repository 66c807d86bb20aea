// The error and log texts of the QVD, QVX and Clarion file classes.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::FormatMessages {

// Being inline, this is one object shared by every file that includes the header, and
// QStringLiteral lays its characters down at compile time.
inline const QString kReadError = QStringLiteral("Read error");

// One arg call fills both placeholders in a single pass, so a file name such as "a%2.qvd" keeps
// its "%2" and the cause still lands in its own place.
inline QString CannotCreateFile(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot create file %1: %2").arg(file, cause);
}
// TQvdFile throws this when fewer bytes reach a file than were handed over, with the device's own
// error text as the cause.
inline QString CannotWriteFile(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot write file %1: %2").arg(file, cause);
}

inline QString FileInUse(const QString& file) {
    return QStringLiteral("File Is In Use:") + file;
}

// QVX
inline QString UnsupportedQvxFieldForm(const QString& field, const QString& type) {
    // Joined with plus signs, so a percent sign in the field name or type is not read as a
    // placeholder.
    return QStringLiteral("Unsupported QVX field form: ") + field + u' ' + type;
}
inline QString InvalidQvxHeaderElement(const QString& element, const QString& value) {
    return QStringLiteral("Invalid QVX header element %1: %2").arg(element, value);
}
inline QString QvxHeaderUnreadable(const QString& file) {
    return QStringLiteral("Cannot read the QVX header of %1: no QvxTableHeader").arg(file);
}
inline QString QvxWithoutFields(const QString& file) {
    return QStringLiteral("The QVX header of %1 declares no field").arg(file);
}
inline QString InvalidQvxPackedDecimal(const QString& field) {
    return QStringLiteral("Invalid packed decimal in QVX field: ") + field;
}

// QVD
inline QString InvalidQvdHeaderElement(const QString& element, const QString& value) {
    // The QVD reader throws this when a required element is no integer or does not fit its type;
    // the value is the trimmed text as found.
    return QStringLiteral("Invalid QVD header element %1: %2").arg(element, value);
}
// Logged, not thrown, while a QVD file is written: the value goes out as 0 and the writing
// continues.
inline QString QvdNotANumber(const QString& value, const QString& field) {
    return QStringLiteral("Failed to convert value: %1 to number for field: %2").arg(value, field);
}
// Comes up after a text has failed both as a date by the mask and as a plain number; the writer
// then stores 0.
inline QString QvdNotADate(const QString& value, const QString& field) {
    return QStringLiteral("Failed to convert value: %1 to date for field: %2").arg(value, field);
}

// dBase
inline QString DbfCannotOpen(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot open the dBase table %1: %2").arg(file, cause);
}
inline QString DbfNotATable(const QString& file) {
    return QStringLiteral("%1 is not a dBase table: its header is shorter than 32 bytes").arg(file);
}
inline QString DbfUnknownVersion(const QString& file, int version) {
    // The version byte shows as two hexadecimal digits padded with a zero, so 5 reads 0x05 and 245
    // reads 0xf5.
    return QStringLiteral("%1 is not a dBase table of a known version (version byte 0x%2)")
        .arg(file)
        .arg(version, 2, 16, QLatin1Char('0'));
}
inline QString DbfDamagedHeader(const QString& file, const QString& why) {
    return QStringLiteral("The dBase table %1 is damaged: %2").arg(file, why);
}
inline QString DbfNoMemoFile(const QString& file) {
    return QStringLiteral("The memo file of the dBase table %1 is missing").arg(file);
}
inline QString DbfDamagedMemo(const QString& file, const QString& field, std::int64_t block) {
    // The text names the field before the file, the reverse of the parameters, hence arg(field,
    // file). The block number then fills the lowest placeholder left, %3.
    return QStringLiteral("The memo of field %1 in the dBase table %2 is damaged: block %3 is "
                          "outside its memo file")
        .arg(field, file)
        .arg(block);
}
// The QChar goes into the same arg call as the two strings, so all three are put in at once and
// the type may itself be a percent sign.
inline QString DbfUnknownFieldType(const QString& file, const QString& field, QChar type) {
    return QStringLiteral("The field %1 of the dBase table %2 is of the unknown type %3")
        .arg(field, file, type);
}
inline QString DbfShorterThanItsHeader(const QString& table, std::int64_t held, std::int64_t said) {
    return QStringLiteral("The dBase table %1 holds %2 records, its header says %3")
        .arg(table)
        .arg(held)
        .arg(said);
}
// The statement is appended, not put in by arg, so a pattern with percent signs shows unchanged.
inline QString DbfOnlySelectAll(const QString& statement) {
    return QStringLiteral("A dBase source runs only \"select * from TABLE\", not: ") + statement;
}

// Clarion
inline const QString kClarionInvalidVersion = QStringLiteral("ERR_CT_INVALID_VERSION");
inline const QString kClarionStrangeEncrypt = QStringLiteral("ERR_CT_STRANGE_ENCRYPT");
inline const QString kClarionInvalidMemoHeader = QStringLiteral("ERR_INVALID_MEMO_HEADER");
inline const QString kClarionActiveTable = QStringLiteral("ERR_ACTIVE_TABLE");
inline const QString kClarionNonExclusiveAccess = QStringLiteral("ERR_NONEXLUSIVE_ACCESS");
inline const QString kClarionNoRecords = QStringLiteral("No Records");
inline const QString kDataSetOpen =
    QStringLiteral("Cannot perform this operation on an open dataset");
inline const QString kDataSetClosed =
    QStringLiteral("Cannot perform this operation on a closed dataset");
inline const QString kDataSetReadOnly = QStringLiteral("Cannot modify a read-only dataset");
inline const QString kDataSetNotEditing = QStringLiteral("Dataset not in edit or insert mode");
inline QString UnsupportedOemCodePage(int codePage) {
    return QStringLiteral("OEM code page %1 is not available").arg(codePage);
}
// The quotes keep an empty or blank value visible in the message.
inline QString ClarionInvalidValue(const QString& value, const QString& field) {
    return QStringLiteral("'%1' is not a valid value for field %2").arg(value, field);
}
inline QString ClarionNotAMemo(const QString& field) {
    return QStringLiteral("Field %1 is not a memo field").arg(field);
}
// The limit of 65535, the largest unsigned 16-bit number, is fixed in the text, so a change of the
// limit tested elsewhere has to be made here as well.
inline QString ClarionRecordTooLong(const QString& table) {
    return QStringLiteral("The records of table %1 would be longer than 65535 bytes").arg(table);
}
inline QString ClarionMemoFileFull(const QString& file) {
    return QStringLiteral("Memo file %1 has no room for another memo").arg(file);
}

}  // namespace kestrava::FormatMessages
