#include "platform/rtl/exception.h"

#include <utility>

namespace kestrava::rtl {

Exception::Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

}  // namespace kestrava::rtl
