/*
 * Turns an identifier into a live object in stages: a programmatic identifier is looked up for its
 * CLSID, the CLSID for a library path, and the library is loaded for its factory, which makes the
 * object. Both look-ups go through ReadClassesValue, and registry files and libraries alike must
 * pass UnsafeFileReason before they are used. The table of loaded entry points is the only state
 * shared between calls, and a mutex guards it. A failed stage ends the call and leaves its reason
 * as error information.
 */
#include "platform/com/creation.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include "platform/com/com_messages.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/registry/registry.h"

namespace kestrava::com {
namespace {

using registry::Registry;
using registry::RootKey;

QString Text(const char* message) {
    return QString::fromUtf8(message);
}

// A value found in the registry, or the failure that stopped the look-up.
struct Lookup {
    QString value;
    HRESULT hr = S_OK;
    // Stays empty when the class is simply not registered; callers then word the message
    // themselves, as they know the name that was asked for.
    QString error;
};

// Reads the default value of `key`, current user first. A file consulted on
// the way must be safe, or the look-up fails.
Lookup ReadClassesValue(const QString& key, const QString& name = QString()) {
    for (const RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
        const QString file = registry::RootFile(root);
        if (!QFileInfo::exists(file))
            continue;
        // A file that fails the check ends the look-up with E_ACCESSDENIED; going on to the
        // machine's file would hide that the user's entries were skipped.
        if (const QString why = UnsafeFileReason(file); !why.isEmpty())
            return {QString(), E_ACCESSDENIED, why};
        Registry reg(root);
        if (reg.OpenKeyReadOnly(kClassesKey + key) && reg.ValueExists(name))
            return {reg.ReadString(name), S_OK, QString()};
    }
    return {QString(), REGDB_E_CLASSNOTREG, QString()};
}

// Accepts a file or folder owned by the caller or root that group and others cannot write. A
// root-owned folder of mode 1777 passes by its sticky bit, one of mode 0775 does not; for a file
// the sticky bit changes nothing.
bool SafeMode(const struct stat& st, bool isFolder) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return false;
    if (!(st.st_mode & (S_IWGRP | S_IWOTH)))
        return true;
    // A shared folder with the sticky bit keeps others from replacing a file
    // they do not own.
    return isFolder && (st.st_mode & S_ISVTX);
}

QMutex loadedMutex;
QHash<QString, DllGetClassObjectFn> loaded;  // never unloaded

// The factory entry point of the library at `path`, loading it on first use.
HRESULT EntryPointOf(const QString& path, DllGetClassObjectFn* entry, QString* error) {
    // Held across dlopen, so two threads asking for the same path load it once. The mutex is not
    // recursive: a library's initialisers must not ask for a class factory here.
    QMutexLocker lock(&loadedMutex);
    if (const auto it = loaded.constFind(path); it != loaded.constEnd()) {
        *entry = *it;
        return S_OK;
    }
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a later call;
    // RTLD_LOCAL keeps libraries that export the same entry point name apart.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = Text(messages::kCannotLoad).arg(path, QString::fromLocal8Bit(::dlerror()));
        return CO_E_ERRORINDLL;
    }
    auto* fn = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!fn) {
        *error = Text(messages::kNoEntryPoint).arg(path, QStringLiteral("DllGetClassObject"));
        return CO_E_ERRORINDLL;
    }
    loaded.insert(path, fn);
    *entry = fn;
    return S_OK;
}

}  // namespace

QString UnsafeFileReason(const QString& path) {
    const QFileInfo info(path);
    // Links are resolved first, so the file and folder checked are the ones that hold the code,
    // not the link's. A missing file has no canonical path and is refused.
    const QString file = info.canonicalFilePath();
    if (file.isEmpty())
        return Text(messages::kUnsafeFile).arg(path);
    const QString folder = QFileInfo(file).absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !SafeMode(st, false))
        return Text(messages::kUnsafeFile).arg(file);
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !SafeMode(st, true))
        return Text(messages::kUnsafeFile).arg(folder);
    return QString();
}

HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) noexcept {
    if (!clsid)
        return E_POINTER;
    try {
        const QString name = QString::fromUtf16(progId ? progId : u"");
        // A name that holds a key separator would read another key.
        const bool valid = !name.isEmpty() && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
        const Lookup found = valid ? ReadClassesValue(name + QStringLiteral("\\CLSID"))
                                   : Lookup{QString(), REGDB_E_CLASSNOTREG, QString()};
        if (Failed(found.hr)) {
            const QString why = found.error.isEmpty()
                                    ? Text(messages::kProgIdNotRegistered).arg(name)
                                    : found.error;
            return ReportError(found.hr == REGDB_E_CLASSNOTREG ? CO_E_CLASSSTRING : found.hr,
                               GUID_NULL, name, why);
        }
        // Text that is no GUID is reported like a missing registration, and *clsid stays as it
        // was.
        const std::optional<GUID> guid = GuidFromString(found.value);
        if (!guid)
            return ReportError(CO_E_CLASSSTRING, GUID_NULL, name,
                               Text(messages::kProgIdNotRegistered).arg(name));
        *clsid = *guid;
        return S_OK;
    } catch (...) {
        return ReportError(E_FAIL, GUID_NULL, QString(),
                           ExceptionMessage(std::current_exception()));
    }
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        const QString name = GuidToString(clsid);
        const Lookup found =
            ReadClassesValue(QStringLiteral("CLSID\\") + name + QStringLiteral("\\InprocServer32"));
        if (Failed(found.hr))
            return ReportError(
                found.hr, GUID_NULL, name,
                found.error.isEmpty() ? Text(messages::kNotRegistered).arg(name) : found.error);
        const QString path = found.value;
        // A relative path would depend on the process's current folder. This test comes before the
        // check of owner and mode, which would report a missing file as an unsafe one.
        if (!QFileInfo(path).isAbsolute() || !QFileInfo(path).isFile())
            return ReportError(CO_E_DLLNOTFOUND, GUID_NULL, name,
                               Text(messages::kLibraryNotFound).arg(name, path));
        if (const QString why = UnsafeFileReason(path); !why.isEmpty())
            return ReportError(E_ACCESSDENIED, GUID_NULL, name, why);
        DllGetClassObjectFn entry = nullptr;
        QString error;
        // The canonical path is the table's key, so a library reached through a link shares one
        // entry with its real path.
        if (const HRESULT hr = EntryPointOf(QFileInfo(path).canonicalFilePath(), &entry, &error);
            Failed(hr))
            return ReportError(hr, GUID_NULL, name, error);
        return entry(clsid, iid, out);
    } catch (...) {
        return ReportError(E_FAIL, GUID_NULL, QString(),
                           ExceptionMessage(std::current_exception()));
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    // CoGetClassObject has already left the error information, so its code is passed on as it is.
    if (const HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, factory.OutVoid());
        Failed(hr))
        return hr;
    return factory->CreateInstance(outer, iid, out);
}

}  // namespace kestrava::com
