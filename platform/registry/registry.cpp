/*
 * Keeps registry keys as groups of an INI file and values as entries in them. Opening a key
 * resolves its path to the spelling already in the file and remembers that group; the value
 * methods then look up the stored name within it, ignoring letter case, and read or write through
 * QSettings. Integers and booleans travel as text through the string methods. Writes need a key
 * opened for writing and are synced to the file at once. The root-file overrides are shared by the
 * process under a mutex and are consulted when a Registry is constructed, so a later change does
 * not move an existing object.
 */
#include "platform/registry/registry.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace kestrava::registry {
namespace {

QMutex overrideMutex;
QString userOverride;
QString machineOverride;

// The INI key that holds a value; the default value of a key has no name in
// the registry and "@" here, as registry export files write it.
QString StoredValueName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@") : name;
}

// Returns the name as it is spelled in the list, the first one if several differ only in case. An
// empty result means no match.
QString FindIgnoringCase(const QStringList& names, const QString& wanted) {
    for (const QString& n : names) {
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    }
    return QString();
}

QStringList ChildGroups(QSettings& s, const QString& group) {
    if (group.isEmpty())
        return s.childGroups();
    // beginGroup and endGroup must pair up: a group left open would make later paths on the same
    // QSettings relative to it.
    s.beginGroup(group);
    QStringList groups = s.childGroups();
    s.endGroup();
    return groups;
}

// Maps a key path to the INI group that holds it, taking the spelling of the
// existing groups. `exists` tells whether every part was found.
QString ResolveKey(QSettings& s, const QString& key, bool* exists) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList parts = key.split(separators, Qt::SkipEmptyParts);
    QString path;
    bool all = !parts.isEmpty();
    // Once one part is missing, nothing below it can exist, so the remaining parts keep the
    // caller's spelling. With only [Software/Varnhold] in the file, "SOFTWARE\VARNHOLD\Forms"
    // becomes "Software/Varnhold/Forms" and `exists` is false.
    for (const QString& part : parts) {
        QString match;
        if (all)
            match = FindIgnoringCase(ChildGroups(s, path), part);
        if (match.isEmpty()) {
            all = false;
            match = part;
        }
        path = path.isEmpty() ? match : path + QLatin1Char('/') + match;
    }
    if (exists)
        *exists = all;
    return path;
}

}  // namespace

QString RootFile(RootKey root) {
    {
        // The override is copied into the return value while the lock is still held, so a
        // concurrent SetRootFile cannot change it midway.
        QMutexLocker lock(&overrideMutex);
        const QString& o = root == RootKey::CurrentUser ? userOverride : machineOverride;
        if (!o.isEmpty())
            return o;
    }
    if (root == RootKey::LocalMachine)
        return QStringLiteral("/etc/kestrava/registry.ini");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrava/registry.ini");
}

void SetRootFile(RootKey root, const QString& path) {
    QMutexLocker lock(&overrideMutex);
    (root == RootKey::CurrentUser ? userOverride : machineOverride) = path;
}

Registry::Registry(RootKey root)
    : root_(root), settings_(std::make_unique<QSettings>(RootFile(root), QSettings::IniFormat)) {}

Registry::~Registry() = default;

bool Registry::OpenKey(const QString& key, bool canCreate) {
    // The old key is closed first, so a failed call leaves no key open.
    CloseKey();
    bool exists = false;
    QString group = ResolveKey(*settings_, key, &exists);
    // The group is empty for a path without parts, such as "" or "\", which is refused even with
    // canCreate. Opening a missing key with canCreate writes nothing yet; its group appears in the
    // file with the first value.
    if (group.isEmpty() || (!exists && !canCreate))
        return false;
    group_ = group;
    open_ = true;
    readOnly_ = false;
    return true;
}

bool Registry::OpenKeyReadOnly(const QString& key) {
    if (!OpenKey(key, false))
        return false;
    // Set after OpenKey, which resets the flag to false.
    readOnly_ = true;
    return true;
}

void Registry::CloseKey() {
    group_.clear();
    open_ = false;
    readOnly_ = false;
}

bool Registry::KeyExists(const QString& key) const {
    bool exists = false;
    ResolveKey(*settings_, key, &exists);
    return exists;
}

// Gives the spelling under which the value is stored. Empty means that no key is open or the value
// is missing; the default value cannot be confused with that, as it is found as "@".
QString Registry::ResolvedValueName(const QString& name) const {
    if (!open_)
        return QString();
    settings_->beginGroup(group_);
    QString found = FindIgnoringCase(settings_->childKeys(), StoredValueName(name));
    settings_->endGroup();
    return found;
}

bool Registry::ValueExists(const QString& name) const {
    return !ResolvedValueName(name).isEmpty();
}

QString Registry::ReadString(const QString& name) const {
    const QString stored = ResolvedValueName(name);
    if (stored.isEmpty())
        return QString();
    return settings_->value(group_ + QLatin1Char('/') + stored).toString();
}

std::optional<int> Registry::ReadInteger(const QString& name) const {
    if (!ValueExists(name))
        return std::nullopt;
    bool ok = false;
    const int v = ReadString(name).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<bool> Registry::ReadBool(const QString& name) const {
    if (!ValueExists(name))
        return std::nullopt;
    const QString text = ReadString(name).trimmed();
    bool ok = false;
    // Numbers are tried first, since WriteBool stores 1 or 0: "120" is true and "0" false. After
    // that only the words true and false count, in either case; other text, such as "yes", gives
    // nullopt.
    const int v = text.toInt(&ok);
    if (ok)
        return v != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QByteArray Registry::ReadBinary(const QString& name) const {
    const QString stored = ResolvedValueName(name);
    if (stored.isEmpty())
        return QByteArray();
    return settings_->value(group_ + QLatin1Char('/') + stored).toByteArray();
}

QStringList Registry::GetValueNames() const {
    if (!open_)
        return {};
    settings_->beginGroup(group_);
    QStringList names = settings_->childKeys();
    settings_->endGroup();
    for (QString& n : names) {
        // Turns the stored "@" back into the empty name that callers use for the default value.
        if (n == QLatin1String("@"))
            n.clear();
    }
    return names;
}

QStringList Registry::GetKeyNames() const {
    if (!open_)
        return {};
    return ChildGroups(*settings_, group_);
}

bool Registry::WriteString(const QString& name, const QString& value) {
    if (!Writable())
        return false;
    // An existing value is written under its stored name, so writing "PATH" where "Path" exists
    // replaces that entry and does not add a second one.
    QString stored = ResolvedValueName(name);
    if (stored.isEmpty())
        stored = StoredValueName(name);
    settings_->setValue(group_ + QLatin1Char('/') + stored, value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool Registry::WriteInteger(const QString& name, int value) {
    return WriteString(name, QString::number(value));
}

bool Registry::WriteBool(const QString& name, bool value) {
    return WriteInteger(name, value ? 1 : 0);
}

bool Registry::WriteBinary(const QString& name, const QByteArray& value) {
    if (!Writable())
        return false;
    QString stored = ResolvedValueName(name);
    if (stored.isEmpty())
        stored = StoredValueName(name);
    settings_->setValue(group_ + QLatin1Char('/') + stored, value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

bool Registry::DeleteValue(const QString& name) {
    if (!Writable())
        return false;
    const QString stored = ResolvedValueName(name);
    if (stored.isEmpty())
        return false;
    settings_->remove(group_ + QLatin1Char('/') + stored);
    settings_->sync();
    return true;
}

bool Registry::DeleteKey(const QString& key) {
    bool exists = false;
    const QString group = ResolveKey(*settings_, key, &exists);
    // This also stops an empty path, for which ResolveKey reports false; QSettings::remove with an
    // empty name would clear the whole file.
    if (!exists)
        return false;
    settings_->remove(group);
    settings_->sync();
    // Both groups carry the file's spelling, so a plain comparison is enough. The added slash
    // limits the match to real subkeys: deleting "Software/Var" leaves an open "Software/Varnhold"
    // alone.
    if (open_ && (group_ == group || group_.startsWith(group + QLatin1Char('/'))))
        CloseKey();
    return settings_->status() == QSettings::NoError;
}

QString ReadRegistryString(RootKey root, const QString& key, const QString& name) {
    Registry reg(root);
    if (!reg.OpenKeyReadOnly(key))
        return QString();
    return reg.ReadString(name);
}

}  // namespace kestrava::registry
