// The texts of the data-access stand-ins (OLE DB connections, BDE databases).
#pragma once

#include <QString>

namespace kestrava::dbaccessmsg {

// The name is inserted as given; the caller trims it.
inline QString ProviderUnavailable(const QString& name) {
    return QStringLiteral("OLE DB provider ") + name +
           QStringLiteral(" is not available on this platform");
}

inline QString DriverUnavailable(const QString& name) {
    return QStringLiteral("BDE driver ") + name + QStringLiteral(" is not available on this platform");
}

// Callers must mask passwords first, as nothing is masked here; BadPart does so.
inline QString BadConnectionStringPart(const QString& part) {
    return QStringLiteral("The connection string cannot be read at: ") + part;
}

// Needs an entry that is already masked, which BadEntry provides.
inline QString BadBDEParameter(const QString& entry) {
    return QStringLiteral("The BDE parameter cannot be read: ") + entry;
}

// Plain character arrays, turned into QString with fromLatin1 where they are thrown, so the texts
// must stay within Latin-1.
inline constexpr char kNoDataSource[] =
    "The OLE DB connection string names neither a data source nor an ODBC connection string";
inline constexpr char kNoServerName[] = "The BDE parameters name no SERVER NAME";
inline constexpr char kNotConnected[] = "The database is not connected";

}  // namespace kestrava::dbaccessmsg
