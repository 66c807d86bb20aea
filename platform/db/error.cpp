/*
 * Trims the message before making its UTF-8 copy, so what() and message() give the same text.
 */
#include "platform/db/error.h"

namespace kestrava::db {

Error::Error(QString message, QString sqlState, int nativeCode)
    : message_(std::move(message)), sqlState_(std::move(sqlState)), nativeCode_(nativeCode) {
    while (!message_.isEmpty() && message_.back().isSpace())
        message_.chop(1);
    utf8_ = message_.toStdString();
}

}  // namespace kestrava::db
