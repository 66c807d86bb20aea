// The error and log texts of the QVD, QVX and Clarion file classes.
#pragma once

#include <QString>

namespace kestrava::FormatMessages {

inline const QString kReadError = QStringLiteral("Read error");

inline QString CannotCreateFile(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot create file %1: %2").arg(file, cause);
}
inline QString CannotWriteFile(const QString& file, const QString& cause) {
    return QStringLiteral("Cannot write file %1: %2").arg(file, cause);
}

// QVX
inline QString UnsupportedQvxFieldForm(const QString& field, const QString& type) {
    return QStringLiteral("Unsupported QVX field form: ") + field + u' ' + type;
}
inline QString InvalidQvxHeaderElement(const QString& element, const QString& value) {
    return QStringLiteral("Invalid QVX header element %1: %2").arg(element, value);
}
inline QString InvalidQvxPackedDecimal(const QString& field) {
    return QStringLiteral("Invalid packed decimal in QVX field: ") + field;
}

// QVD
inline QString InvalidQvdHeaderElement(const QString& element, const QString& value) {
    return QStringLiteral("Invalid QVD header element %1: %2").arg(element, value);
}
inline QString QvdNotANumber(const QString& value, const QString& field) {
    return QStringLiteral("Failed to convert value: %1 to number for field: %2").arg(value, field);
}
inline QString QvdNotADate(const QString& value, const QString& field) {
    return QStringLiteral("Failed to convert value: %1 to date for field: %2").arg(value, field);
}

// Clarion
inline const QString kClarionInvalidVersion = QStringLiteral("ERR_CT_INVALID_VERSION");
inline const QString kClarionStrangeEncrypt = QStringLiteral("ERR_CT_STRANGE_ENCRYPT");
inline const QString kClarionInvalidMemoHeader = QStringLiteral("ERR_INVALID_MEMO_HEADER");
inline QString UnsupportedOemCodePage(int codePage) {
    return QStringLiteral("OEM code page %1 is not available").arg(codePage);
}

}  // namespace kestrava::FormatMessages
