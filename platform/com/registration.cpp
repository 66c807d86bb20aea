/*
 * Writes and removes the registry entries that let a control library's classes be found, walking
 * the type library's list of types. RegisterServer picks the root by effective user, makes the
 * folder, writes each entry through WriteKey and tightens the file's permissions once the writes
 * succeed. UnregisterServer derives its keys from the same GUIDs and names, so a library has to be
 * unregistered by the same kind of user, and with the same description, as it was registered. Both
 * turn exceptions into a failing HRESULT with error information.
 */
#include "platform/com/registration.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/com/com_messages.h"
#include "platform/com/error_info.h"

namespace kestrava::com {
namespace {

using registry::Registry;

QString Version(std::uint16_t major, std::uint16_t minor) {
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

QString Str(const char16_t* s) {
    return s ? QString::fromUtf16(s) : QString();
}

// Writes the default value of `key`, creating it.
bool WriteKey(Registry& reg, const QString& key, const QString& value,
              std::initializer_list<std::pair<QString, QString>> named = {}) {
    // The key and its default value come first; the `named` values go to the key just opened, and
    // the first failed write stops the rest.
    if (!reg.OpenKey(kClassesKey + key, true) || !reg.WriteString(QString(), value))
        return false;
    for (const auto& [name, v] : named) {
        if (!reg.WriteString(name, v))
            return false;
    }
    return true;
}

// Leaves the file and its folder writable by their owner only, so that
// creation, which refuses files others can change, trusts them.
void TightenPermissions(const QString& file) {
    const QFileInfo info(file);
    const auto strip = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Clears just the two write bits: mode 0664 becomes 0644.
    QFile::setPermissions(file, QFile::permissions(file) & ~strip);
    const QString dir = info.absolutePath();
    // Only a folder the effective user owns is changed; one that belongs to another account keeps
    // its mode.
    if (QFileInfo(dir).ownerId() == ::geteuid())
        QFile::setPermissions(dir, QFile::permissions(dir) & ~strip);
}

}  // namespace

registry::RootKey RegistrationRoot() {
    return ::geteuid() == 0 ? registry::RootKey::LocalMachine : registry::RootKey::CurrentUser;
}

QString LibraryPathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return QString();
    // The loader may report the path as it was given, so a relative one is made absolute against
    // the current folder.
    return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}

QString ProgIdOf(const TypeLibrary& library, const TypeInfo& coclass) {
    return Str(library.name) + QLatin1Char('.') + Str(coclass.name);
}

HRESULT RegisterServer(const TypeLibrary& library, const QString& libraryPath) noexcept {
    try {
        const registry::RootKey root = RegistrationRoot();
        const QString file = registry::RootFile(root);
        QDir().mkpath(QFileInfo(file).absolutePath());
        bool ok = true;
        {
            // reg lives only in this block, so it is destroyed before the result is judged and the
            // file's permissions change.
            Registry reg(root);
            const QString libid = GuidToString(library.libid);
            const QString version = Version(library.majorVersion, library.minorVersion);
            for (const TypeInfo* type : library.types) {
                const QString guid = GuidToString(type->guid);
                // A class without kTypeCanCreate matches neither branch and gets no entries.
                if (type->kind == TypeKind::CoClass && (type->flags & kTypeCanCreate)) {
                    const QString progId = ProgIdOf(library, *type);
                    const QString clsidKey = QStringLiteral("CLSID\\") + guid;
                    // After the first failed write `ok` stays false and && skips every later
                    // WriteKey; keys written before it are not rolled back here.
                    ok = ok && WriteKey(reg, clsidKey, Str(type->doc));
                    ok =
                        ok &&
                        WriteKey(reg, clsidKey + QStringLiteral("\\InprocServer32"), libraryPath,
                                 {{QStringLiteral("ThreadingModel"), QStringLiteral("Apartment")}});
                    ok = ok && WriteKey(reg, clsidKey + QStringLiteral("\\ProgID"), progId);
                    ok = ok && WriteKey(reg, clsidKey + QStringLiteral("\\TypeLib"), libid);
                    ok = ok && WriteKey(reg, clsidKey + QStringLiteral("\\Version"), version);
                    if (type->flags & kTypeControl) {
                        ok = ok && WriteKey(reg, clsidKey + QStringLiteral("\\Control"), QString());
                        ok = ok && WriteKey(reg, clsidKey + QStringLiteral("\\MiscStatus"),
                                            QStringLiteral("0"));
                    }
                    // ProgID and CLSID point to each other, so either leads to the other:
                    // ComTest.Counter\CLSID holds the GUID whose key names ComTest.Counter.
                    ok = ok && WriteKey(reg, progId, Str(type->doc));
                    ok = ok && WriteKey(reg, progId + QStringLiteral("\\CLSID"), guid);
                } else if (type->kind == TypeKind::Interface ||
                           type->kind == TypeKind::DispInterface) {
                    const QString key = QStringLiteral("Interface\\") + guid;
                    ok = ok && WriteKey(reg, key, Str(type->name));
                    ok = ok && WriteKey(reg, key + QStringLiteral("\\TypeLib"), libid,
                                        {{QStringLiteral("Version"), version}});
                }
            }
            const QString libKey =
                QStringLiteral("TypeLib\\") + libid + QLatin1Char('\\') + version;
            ok = ok && WriteKey(reg, libKey, Str(library.helpString));
            ok = ok &&
                 WriteKey(reg, libKey + QStringLiteral("\\FLAGS"), QString::number(library.flags));
            // The locale is in hex without padding or prefix: 0x0409 with version 1.0 gives
            // TypeLib\{libid}\1.0\409\linux.
            ok =
                ok && WriteKey(reg, libKey + QStringLiteral("\\%1\\linux").arg(library.lcid, 0, 16),
                               libraryPath);
        }
        if (!ok)
            return ReportError(E_ACCESSDENIED, GUID_NULL, Str(library.name),
                               QString::fromUtf8(messages::kRegistryWrite).arg(file));
        TightenPermissions(file);
        return S_OK;
    } catch (...) {
        return ReportError(E_FAIL, GUID_NULL, Str(library.name),
                           ExceptionMessage(std::current_exception()));
    }
}

HRESULT UnregisterServer(const TypeLibrary& library) noexcept {
    try {
        Registry reg(RegistrationRoot());
        for (const TypeInfo* type : library.types) {
            const QString guid = GuidToString(type->guid);
            // Creatable or not, every class is tried; the results of DeleteKey are ignored, so
            // missing entries do not count as a failure.
            if (type->kind == TypeKind::CoClass) {
                // Only the top key is named; subkeys such as InprocServer32 are left to DeleteKey.
                reg.DeleteKey(kClassesKey + QStringLiteral("CLSID\\") + guid);
                reg.DeleteKey(kClassesKey + ProgIdOf(library, *type));
            } else if (type->kind == TypeKind::Interface || type->kind == TypeKind::DispInterface) {
                reg.DeleteKey(kClassesKey + QStringLiteral("Interface\\") + guid);
            }
        }
        reg.DeleteKey(kClassesKey + QStringLiteral("TypeLib\\") + GuidToString(library.libid));
        return S_OK;
    } catch (...) {
        return ReportError(E_FAIL, GUID_NULL, Str(library.name),
                           ExceptionMessage(std::current_exception()));
    }
}

}  // namespace kestrava::com
