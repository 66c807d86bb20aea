// The message texts of the script function library. Its failures are
// rtl::Exception objects carrying these texts.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_

#include <QString>

namespace kestrava::zub {

inline QString CannotOpenFileMessage(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(file_name, reason);
}

inline QString CannotCreateFileMessage(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(file_name, reason);
}

// A folder, a named pipe or a device where a file was to be read or written.
inline QString NotAFileMessage(const QString& file_name) {
    return QStringLiteral("\"%1\" is not a file").arg(file_name);
}

// IncDateS, DecDateS and DateDiffS with a unit word they do not know.
inline QString UnknownChangeTypeMessage(const QString& word) {
    return QStringLiteral("Unknown change type '%1'").arg(word);
}

inline QString RegexErrorMessage(qsizetype offset, const QString& reason) {
    return QStringLiteral("Error in regular expression at offset %1: %2").arg(offset).arg(reason);
}

// The engine gave up matching a text, for `reason`.
inline QString RegexMatchErrorMessage(const QString& reason) {
    return QStringLiteral("Error matching regular expression: %1").arg(reason);
}

// The run-time library's input/output error text for a system error number.
QString IoErrorMessage(int error_number);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_
