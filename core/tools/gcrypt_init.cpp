#include "core/tools/gcrypt_init.h"

#include <gcrypt.h>

#include <mutex>

namespace kestrava {

void InitGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A host that set libgcrypt up itself keeps its settings.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            return;
        }
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace kestrava
