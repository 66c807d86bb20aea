// TTargetModules: the registry of target modules by target kind. The job
// driver creates the module of a job's kind through it; a kind without a
// module gives no module, and the job fails at its start.
//
// The engine's own modules are registered when the registry is first used.
// Modules built above the engine register theirs at start-up with
// Register; a later registration of a kind replaces the earlier one.
//
// Threading: safe from any thread (registration and creation are guarded).
#pragma once

#include <functional>
#include <memory>

#include "core/kinds.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {

class TTargetModules {
  public:
    using TFactory = std::function<std::unique_ptr<TImporterDM>()>;

    // Returns the factory it replaces (empty when there was none).
    static TFactory Register(TDataTargetType Kind, TFactory Factory);
    // A new module for `Kind`, or nullptr when none is registered.
    static std::unique_ptr<TImporterDM> Create(TDataTargetType Kind);
    static bool Has(TDataTargetType Kind);
};

}  // namespace kestrava
