/*
 * Loads the ODBC library at run time and resolves its entry points into one table, or throws
 * ODBCLoadError. A mutex guards the handle, the name and the request count. Unloading only counts
 * requests, so resolved pointers stay valid. The free functions work on one manager shared by the
 * process.
 */
#include "reader/odbc/odbc_driver_manager.h"

#include <dlfcn.h>

namespace kestrava {

namespace {

// dlerror() also clears the error it returns, so one failure can be read only once.
QString LoaderText() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

}  // namespace

ODBCDriverManager::ODBCDriverManager(QString libraryName) : libraryName_(std::move(libraryName)) {}

// Deliberately leaves the library loaded; see the class comment.
ODBCDriverManager::~ODBCDriverManager() = default;

void ODBCDriverManager::Load() {
    std::lock_guard lock(mutex_);
    if (handle_) {
        return;
    }
    // Drops an older error, so that LoaderText reports this dlopen.
    dlerror();
    void* handle = dlopen(libraryName_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw ODBCLoadError(LoaderText().toStdString());
    }
    ODBCEntryPoints api;
// The text is built before dlclose, which could replace the loader's error. Resolving into the
// local `api` keeps a half-filled table out of api_.
#define KESTRAVA_ODBC_RESOLVE(name)                                                 \
    dlerror();                                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(handle, #name));          \
    if (!api.name) {                                                                \
        const QString text = "Error Getting adress for " #name "\r" + LoaderText(); \
        dlclose(handle);                                                            \
        throw ODBCLoadError(text.toStdString());                                    \
    }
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

QString ODBCDriverManager::LibraryName() const {
    std::lock_guard lock(mutex_);
    return libraryName_;
}

// Has no effect on a library already loaded, since Load then returns at once.
void ODBCDriverManager::SetLibraryName(const QString& name) {
    std::lock_guard lock(mutex_);
    libraryName_ = name;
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
