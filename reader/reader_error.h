// ReaderError: the exception of the data reader and its text reader and
// writer; it carries the message the log and the caller show.
//
// Threading: a plain value.
#pragma once

#include <QString>
#include <stdexcept>

namespace kestrava {

class ReaderError : public std::runtime_error {
  public:
    explicit ReaderError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& Message() const { return message_; }

  private:
    QString message_;
};

}  // namespace kestrava
