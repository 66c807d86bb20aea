// ServiceError: a web service answered, but not with what its client can
// use (a body that is not the expected JSON or XML, a member missing). The
// message names the status and the start of the body.
//
// Thread-safe: instances are immutable values.
#pragma once

#include "platform/rtl/exception.h"

namespace kestrava::web {

class ServiceError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

}  // namespace kestrava::web
