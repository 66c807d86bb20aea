// ScopedShellOpener: the desktop opener replaced by a test's recorder for
// the guard's scope, and the replaced one put back afterwards.
//
// Threading: GUI thread, as SetShellOpener.
#pragma once

#include <utility>

#include "testing/scoped_replacement.h"
#include "widgets/support/shell_opener.h"

namespace kestrava::testing {

class ScopedShellOpener : public ScopedReplacement<shell::ShellOpenerFunction> {
  public:
    explicit ScopedShellOpener(shell::ShellOpenerFunction opener)
        : ScopedReplacement(&shell::SetShellOpener, std::move(opener)) {}
};

}  // namespace kestrava::testing
