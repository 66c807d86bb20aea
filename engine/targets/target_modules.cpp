/*
 * Keeps one mutex-guarded table of factories, indexed by the ordinal of the target kind. Its
 * constructor fills it on the first call to Register, Create or Has, so whichever comes first
 * finds the built-in factories in place. Register swaps an entry, Create copies one out and runs
 * it, and Has tests whether it is empty.
 */
#include "engine/targets/target_modules.h"

#include <array>
#include <mutex>
#include <utility>

#include "engine/targets/application_target.h"
#include "engine/targets/bde/bde_importer_dm.h"
#include "engine/targets/odbc/odbc_importer_dm.h"
#include "engine/targets/oledb/oledb_importer_dm.h"
#include "engine/targets/oracle/oracle_importer_dm.h"
#include "engine/targets/salesforce/sf_importer_dm.h"
#include "engine/targets/slemma/slemma_importer_dm.h"
#include "engine/targets/sqlserver/sql_importer_dm.h"
#include "engine/targets/unidac/uni_importer_dm.h"

namespace kestrava {

namespace {

struct Registry {
    std::mutex lock;
    // A kind not assigned below keeps an empty std::function, which tests false; Create and Has
    // rely on that.
    std::array<TTargetModules::TFactory, EnumTraits<TDataTargetType>::kCount> factories;

    Registry() {
        factories[Ord(TDataTargetType::dtApplication)] = [] {
            return std::make_unique<TApplicationImporterDM>();
        };
        factories[Ord(TDataTargetType::dtODBC)] = [] {
            return std::make_unique<TODBCImporterDM>();
        };
        factories[Ord(TDataTargetType::dtOleDb)] = [] {
            return std::make_unique<TOleDBImporterDM>();
        };
        factories[Ord(TDataTargetType::dtBDE)] = [] { return std::make_unique<TBDEImporterDM>(); };
        factories[Ord(TDataTargetType::dtSalesForce)] = [] {
            return std::make_unique<TSFImporterDM>();
        };
        factories[Ord(TDataTargetType::dtSlemma)] = [] {
            return std::make_unique<TSlemmaImporterDM>();
        };
        factories[Ord(TDataTargetType::dtOracle)] = [] {
            return std::make_unique<TOracleImporterDm>();
        };
        factories[Ord(TDataTargetType::dtSqlServer)] = [] {
            return std::make_unique<TSQLImporterDM>();
        };
        // These kinds share one module class, and the lambda captures nothing, so the module is
        // not told here which kind it was made for.
        for (const TDataTargetType kind :
             {TDataTargetType::dtMySql, TDataTargetType::dtPostgreSQL, TDataTargetType::dtInterbase,
              TDataTargetType::dtSqLite, TDataTargetType::dtSqlServerCE}) {
            factories[Ord(kind)] = [] { return std::make_unique<TUnImporterDM>(); };
        }
    }
};

Registry& TheRegistry() {
    // A function-local static is built once even when threads race to the first call, and it is
    // ready for a Register called from another file's static initializer.
    static Registry registry;
    return registry;
}

}  // namespace

TTargetModules::TFactory TTargetModules::Register(TDataTargetType Kind, TFactory Factory) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // An empty Factory unregisters the kind. Registering the returned factory again restores the
    // former state.
    return std::exchange(r.factories[Ord(Kind)], std::move(Factory));
}

std::unique_ptr<TImporterDM> TTargetModules::Create(TDataTargetType Kind) {
    // Copied under the lock but called after it is released: a factory may then use the registry
    // itself without deadlock, and a concurrent Register cannot destroy the function while it
    // runs.
    TFactory factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        factory = r.factories[Ord(Kind)];
    }
    return factory ? factory() : nullptr;
}

bool TTargetModules::Has(TDataTargetType Kind) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return static_cast<bool>(r.factories[Ord(Kind)]);
}

}  // namespace kestrava
