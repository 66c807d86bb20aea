// ScopedTargetModule: the module factory of one target kind replaced for a
// test's scope (an empty factory: no module for the kind), and the replaced
// one put back afterwards, so later tests in the process find the engine's
// own module.
//
// Threading: as TTargetModules; construct on the test's thread.
#pragma once

#include <utility>

#include "engine/targets/target_modules.h"
#include "testing/scoped_replacement.h"

namespace kestrava::testing {

class ScopedTargetModule : public ScopedReplacement<TTargetModules::TFactory> {
  public:
    ScopedTargetModule(TDataTargetType kind, TTargetModules::TFactory factory)
        : ScopedReplacement(
              [kind](TTargetModules::TFactory f) {
                  return TTargetModules::Register(kind, std::move(f));
              },
              std::move(factory)) {}
};

}  // namespace kestrava::testing
