#include "platform/db/settings.h"

namespace kestrava::db {

Provider providerFromName(const QString& name) {
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("MYSQL"))
        return Provider::MySql;
    if (n == QLatin1String("POSTGRESQL"))
        return Provider::PostgreSql;
    if (n == QLatin1String("INTERBASE"))
        return Provider::InterBase;
    if (n == QLatin1String("SQLITE"))
        return Provider::SQLite;
    if (n == QLatin1String("SQL SERVER"))
        return Provider::SqlServer;
    return Provider::Unknown;
}

void Options::set(const QString& name, const QString& value) {
    for (auto& e : entries_) {
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    }
    entries_.append({name, value});
}

void Options::remove(const QString& name) {
    entries_.removeIf(
        [&](const auto& e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool Options::contains(const QString& name) const {
    for (const auto& e : entries_)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Options::value(const QString& name, const QString& fallback) const {
    for (const auto& e : entries_)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second;
    return fallback;
}

bool Options::flag(const QString& name, bool fallback) const {
    if (!contains(name))
        return fallback;
    return value(name).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

int Options::number(const QString& name, int fallback) const {
    bool ok = false;
    const int n = value(name).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace kestrava::db
