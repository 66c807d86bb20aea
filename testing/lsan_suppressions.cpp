// The driver manager's installer library keeps the odbc.ini entries it parses
// for drivers (the SQLite driver reads its settings through it) and never
// frees them; that is not ours to fix, and not a leak of the test program. The
// library is pinned for the life of the test program so that the report can
// still name it after the driver manager unloads it at exit.
#include <dlfcn.h>

// fbclient keeps its character-set converters (iconv) for the life of the
// process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libodbcinst.so\nleak:libfbclient.so\n";
}

namespace {

const bool kInstallerPinned = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE) != nullptr;

}  // namespace
