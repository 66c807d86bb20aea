/*
 * Opens the ODBC library and fills the entry-point table that the rest of the layer calls through.
 * Load opens the library, resolves the names one by one and publishes the table only when each was
 * found. The mutex guards loading and the unload count, but Api() reads the table without it, so a
 * Load must have finished before the first ODBC call.
 */
#include "dbclients/odbc/odbc_driver_manager.h"

#include <dlfcn.h>

namespace kestrava {

namespace {

// dlerror clears its message when read, so the text of a failure can be fetched only once.
QString LoaderText() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

}  // namespace

void* OpenODBCLibrary(const QString& name) {
    dlerror();
    void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw ODBCLoadError(LoaderText().toStdString());
    }
    return handle;
}

void* ResolveODBCEntryPoint(void* library, const char* name) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address) {
        // The message is built before dlclose, which may replace the loader's pending error text.
        const QString text = "Error Getting adress for " + QString(name) + "\r" + LoaderText();
        dlclose(library);
        throw ODBCLoadError(text.toStdString());
    }
    return address;
}

ODBCDriverManager::ODBCDriverManager(QString libraryName) : libraryName_(std::move(libraryName)) {}

// Deliberately leaves the library loaded; see the class comment.
ODBCDriverManager::~ODBCDriverManager() = default;

void ODBCDriverManager::Load() {
    std::lock_guard lock(mutex_);
    if (handle_) {
        return;
    }
    void* handle = OpenODBCLibrary(libraryName_);
    // Resolved into a local table: a throw part way leaves api_ and handle_ as they were, so a
    // later Load starts afresh.
    ODBCEntryPoints api;
#define KESTRAVA_ODBC_RESOLVE(name) \
    api.name = reinterpret_cast<decltype(api.name)>(ResolveODBCEntryPoint(handle, #name));
    KESTRAVA_ODBC_ENTRY_POINTS(KESTRAVA_ODBC_RESOLVE)
#undef KESTRAVA_ODBC_RESOLVE
    api_ = api;
    handle_ = handle;
}

void ODBCDriverManager::Unload() {
    std::lock_guard lock(mutex_);
    ++unloadRequests_;
}

bool ODBCDriverManager::IsLoaded() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

int ODBCDriverManager::UnloadRequests() const {
    std::lock_guard lock(mutex_);
    return unloadRequests_;
}

ODBCDriverManager& ODBCManager() {
    static ODBCDriverManager manager;
    return manager;
}

void LoadODBC() {
    ODBCManager().Load();
}

void UnloadODBC() {
    ODBCManager().Unload();
}

}  // namespace kestrava
