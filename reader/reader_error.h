// ReaderError: the failures of the data reader and its text reader and
// writer; a message and nothing else.
//
// Thread-safe: instances are immutable values.
#pragma once

#include "platform/rtl/exception.h"

namespace kestrava {

class ReaderError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;

    const QString& Message() const noexcept { return message(); }
};

}  // namespace kestrava
