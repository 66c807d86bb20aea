/*
 * Fills the shared script adapter and installs the table lister, with a once flag making repeated
 * or concurrent calls do the work a single time.
 */
#include "engine/driver/engine_startup.h"

#include <mutex>

#include "core/zubfunctions/registration.h"
#include "engine/metadata/metadata_table_lister.h"
#include "platform/script/adapter.h"
#include "platform/script/stdlib/standard_sets.h"

namespace kestrava {

void InitializeImportEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterMetadataTableLister();
        script::Adapter& adapter = script::Adapter::Shared();
        // The lister is already registered here, so a sealed adapter skips only the function sets.
        if (adapter.IsSealed()) {
            return;
        }
        script::RegisterSystemFunctions(adapter);
        script::RegisterSysUtilsFunctions(adapter);
        script::RegisterMathFunctions(adapter);
        zub::RegisterZubFunctions(adapter);
    });
}

}  // namespace kestrava
