/*
 * Fills an exception's two text forms and extracts the message from any standard exception.
 */
#include "platform/rtl/exception.h"

#include <utility>

namespace kestrava::rtl {

// message_ is declared before utf8_, so it is already filled when the UTF-8 copy is made.
Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) {
        return own->message();
    }
    return QString::fromUtf8(e.what());
}

}  // namespace kestrava::rtl
