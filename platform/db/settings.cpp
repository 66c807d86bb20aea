/*
 * Turns a provider name into its enum value, keeps the named options and locates the system's CA
 * file. Option lookups scan a short list without regard to case, and flag() and number() interpret
 * the text that value() finds. Nothing here throws on bad text: an unrecognised provider becomes
 * Unknown, and an unreadable number gives the fallback.
 */
#include "platform/db/settings.h"

#include <openssl/x509.h>

namespace kestrava::db {

namespace {

// Matched exactly against upper-cased input, so entries must be upper case. They must also fit the
// 16-character buffer in providerFromName().
const std::pair<QLatin1String, Provider> kProviders[] = {
    {QLatin1String("MYSQL"), Provider::MySql},
    {QLatin1String("POSTGRESQL"), Provider::PostgreSql},
    {QLatin1String("INTERBASE"), Provider::InterBase},
    {QLatin1String("SQLITE"), Provider::SQLite},
    {QLatin1String("SQL SERVER"), Provider::SqlServer},
};

Provider fromUpper(QLatin1String upper) {
    for (const auto& [text, provider] : kProviders) {
        if (upper == text)
            return provider;
    }
    return Provider::Unknown;
}

}  // namespace

Provider providerFromName(const QString& name) {
    // Asked once per bound value by some targets, so an ASCII name is
    // upper-cased in place. toUpper() maps a few other letters onto ASCII
    // ones ("ı" to "I") and never shortens a text.
    const QStringView n = QStringView(name).trimmed();
    char upper[16];
    if (n.size() > qsizetype(sizeof upper))
        return Provider::Unknown;
    for (qsizetype i = 0; i < n.size(); ++i) {
        const char16_t c = n[i].unicode();
        // One non-ASCII character sends the whole name through toUpper(), and what was already
        // copied into the buffer is dropped.
        if (c >= 0x80)
            return fromUpper(QLatin1String(n.toString().toUpper().toLatin1()));
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c);
    }
    // The length is passed because the buffer has no terminating zero.
    return fromUpper(QLatin1String(upper, n.size()));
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
    // Absence is tested first because value() returns an empty text for it. A present entry with
    // other text, such as "1", is false whatever the fallback.
    if (!contains(name))
        return fallback;
    return value(name).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

int Options::number(const QString& name, int fallback) const {
    bool ok = false;
    // An absent entry reads as empty text, which fails to convert just as "30s" does, so both give
    // the fallback.
    const int n = value(name).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

QString systemCaFile() {
    const QString file = qEnvironmentVariable(X509_get_default_cert_file_env());
    // A variable set to an empty text counts as unset.
    return file.isEmpty() ? QString::fromLocal8Bit(X509_get_default_cert_file()) : file;
}

}  // namespace kestrava::db
