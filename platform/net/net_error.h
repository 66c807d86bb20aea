// The failures of the HTTP client. NetError: the request did not complete
// (name look-up, connection, TLS, time-out, a refused redirect), with
// libcurl's text. HttpCancelled: the cancel hook stopped it. HttpError: the
// peer answered with an error status (400 and above); the message holds the
// status line and the start of the body.
//
// Thread-safe: instances are immutable values.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/rtl/exception.h"

namespace kestrava::net {

class NetError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

class HttpCancelled : public NetError {
  public:
    using NetError::NetError;
};

class HttpError : public NetError {
  public:
    // `statusLine` without its line end; may be empty.
    HttpError(int status, const QString& statusLine, const QByteArray& body);

    int status() const noexcept { return status_; }
    // The start of the body, as text.
    const QString& bodyStart() const noexcept { return bodyStart_; }

  private:
    int status_;
    QString bodyStart_;
};

// The first characters of an answer's body as text, for messages: at most
// 500 characters of its UTF-8 reading.
QString BodyStart(const QByteArray& body);

}  // namespace kestrava::net
