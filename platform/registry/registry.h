// The registry of the original platform, kept in INI files through QSettings.
//
// Each root key (current user, local machine) is one INI file. A registry key
// path such as "Software\ORACLE\ALL_HOMES" is a chain of INI groups; key and
// value names are matched without regard to letter case, as the original
// registry does, and keep the spelling under which they were first written.
//
// Threading: a Registry object belongs to one thread. Several objects, also on
// several threads, may use the same file; QSettings serialises the access.
// The root-file overrides are process-wide and guarded.
//
// A hand-written file uses QSettings' INI spelling: one section per key,
// slashes between the parts and "%20" for a space, for example
// "[Software/Borland/Database%20Engine]" followed by "DLLPATH=/opt/bde".
#ifndef KESTRAVA_PLATFORM_REGISTRY_REGISTRY_H_
#define KESTRAVA_PLATFORM_REGISTRY_REGISTRY_H_

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace kestrava::registry {

enum class RootKey { CurrentUser, LocalMachine };

// The INI file that holds `root`. Defaults: the user's configuration folder
// followed by "kestrava/registry.ini" for the current user, and
// "/etc/kestrava/registry.ini" for the local machine.
QString RootFile(RootKey root);

// Makes `path` the file of `root` for the rest of the process (tests point it
// into a temporary folder). An empty path restores the default.
void SetRootFile(RootKey root, const QString& path);

class Registry {
  public:
    explicit Registry(RootKey root = RootKey::CurrentUser);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    RootKey Root() const { return root_; }

    // Opens `key` (backslash- or slash-separated) for reading and writing.
    // With `canCreate` a missing key is created; without it a missing key
    // fails. Returns whether a key is open afterwards.
    bool OpenKey(const QString& key, bool canCreate);

    // Opens an existing key for reading only; writes then fail.
    bool OpenKeyReadOnly(const QString& key);

    void CloseKey();
    bool HasCurrentKey() const { return open_; }

    // Whether `key` exists, independent of the open key.
    bool KeyExists(const QString& key) const;

    // The operations below need an open key; without one they report a
    // missing value or fail. An empty value name stands for the key's
    // default value.
    bool ValueExists(const QString& name) const;
    // The value as text; empty when it is missing.
    QString ReadString(const QString& name) const;
    std::optional<int> ReadInteger(const QString& name) const;
    std::optional<bool> ReadBool(const QString& name) const;
    QByteArray ReadBinary(const QString& name) const;
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    // Writes fail (return false) on a read-only or missing key.
    bool WriteString(const QString& name, const QString& value);
    bool WriteInteger(const QString& name, int value);
    bool WriteBool(const QString& name, bool value);
    bool WriteBinary(const QString& name, const QByteArray& value);
    bool DeleteValue(const QString& name);

    // Deletes `key` with everything below it. The open key is closed when
    // it lies inside the deleted key.
    bool DeleteKey(const QString& key);

  private:
    QString ResolvedValueName(const QString& name) const;
    bool Writable() const { return open_ && !readOnly_; }

    RootKey root_;
    std::unique_ptr<QSettings> settings_;
    QString group_;  // resolved group of the open key
    bool open_ = false;
    bool readOnly_ = false;
};

// Reads one text value of `key` under `root`; empty when the key or the value
// is missing. The common case of the read-only look-ups of the tools.
QString ReadRegistryString(RootKey root, const QString& key, const QString& name);

}  // namespace kestrava::registry

#endif  // KESTRAVA_PLATFORM_REGISTRY_REGISTRY_H_
