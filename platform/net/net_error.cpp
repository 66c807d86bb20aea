/*
 * Turns an error answer into an exception whose text is fit to show: the status line, or the bare
 * number when there is none, followed by a shortened body.
 */
#include "platform/net/net_error.h"

#include "platform/net/net_messages.h"

namespace kestrava::net {

namespace {

constexpr qsizetype kBodyStartChars = 500;

QString StatusText(int status, const QString& statusLine) {
    return statusLine.isEmpty() ? QString::fromLatin1(messages::kHttpStatusOnly).arg(status)
                                : statusLine;
}

}  // namespace

// Cuts the bytes before decoding, so a huge body is never converted whole; 2000 bytes of valid
// UTF-8 always yield at least 500 characters.
QString BodyStart(const QByteArray& body) {
    // A multi-byte character cut at the limit only loses its last bytes.
    return QString::fromUtf8(body.left(kBodyStartChars * 4)).left(kBodyStartChars);
}

// Both values go into one arg() call, so a "%2" inside the peer's text is not taken for a
// placeholder.
HttpError::HttpError(int status, const QString& statusLine, const QByteArray& body)
    : NetError(QString::fromLatin1(messages::kHttpStatus)
                   .arg(StatusText(status, statusLine), BodyStart(body))),
      status_(status),
      bodyStart_(BodyStart(body)) {}

}  // namespace kestrava::net
