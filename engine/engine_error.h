// EngineError: the exception of the import engine (job script, job driver,
// target modules); it carries the message that the log and the caller show.
//
// Threading: an immutable value.
#pragma once

#include "platform/rtl/exception.h"

namespace kestrava {

class EngineError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

}  // namespace kestrava
