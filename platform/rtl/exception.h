// Exception is the base of every failure the run-time stand-in raises, and the
// base the engine derives its own failures from: a message text and nothing
// else. ConvertError is raised when a text does not hold the number, date or
// time asked for, or when date or time parts do not form a valid value;
// InOutError when a file cannot be used.
//
// Thread-safe: instances are immutable values.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kestrava::rtl {

class Exception : public std::exception {
  public:
    explicit Exception(QString message);

    const QString& message() const noexcept { return message_; }

    // The message in UTF-8, for code that only knows std::exception.
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString message_;
    QByteArray utf8_;
};

// The message of any exception: an Exception's own text, else what() read
// as UTF-8.
QString ExceptionMessage(const std::exception& e);

class ConvertError : public Exception {
  public:
    using Exception::Exception;
};

// Raised for floating-point values that cannot become an integer (not a
// number, infinite, or beyond the 64-bit range).
class InvalidOpError : public Exception {
  public:
    using Exception::Exception;
};

// A file that exists could not be opened, read or written, or is no file
// that can be read as one (a folder, a named pipe, a device).
class InOutError : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace kestrava::rtl
