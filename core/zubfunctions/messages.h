// The error type and the message texts of the script function library.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_

#include <QString>
#include <stdexcept>

namespace kestrava::zub {

// A failed library call; what() is the UTF-8 form of the message.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

inline QString CannotOpenFileMessage(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(file_name, reason);
}

inline QString CannotCreateFileMessage(const QString& file_name, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(file_name, reason);
}

// The run-time library's input/output error text for a system error number.
QString IoErrorMessage(int error_number);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_MESSAGES_H_
