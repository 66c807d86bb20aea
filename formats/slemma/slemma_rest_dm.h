// TSlemmaRestDM: the client of the Slemma service for reading a data
// source: its schema ("openSchema") and its rows, with every request signed
// by the "sig" (SHA-1 of the application key and the permanent token) and
// "appid" headers. A source is named "display name=schema key".
//
// The application id and key have no built-in value: they come from the
// caller (a connection's Client_id and Client_Secret) or from the settings
// ApplicationId and ApplicationKey; a request without them fails. Secrets
// and the signature's inputs are never logged.
//
// Threading: SlemmaModule() is process-wide; hold Mutex() while setting the
// credentials and using the results.
#pragma once

#include <QString>
#include <mutex>

#include "core/field_defs.h"
#include "core/rows.h"
#include "platform/net/http_client.h"

namespace kestrava {

class TSlemmaRestDM {
  public:
    QString Permanent_Token;
    QString Client_Secret;
    QString App_ID;
    TZUBFieldDefs Fields;
    TTrValuesA Data;

    // Settings: the service's base address and the application credentials
    // used when the caller gives none.
    QString BaseAddress = QStringLiteral("https://slemma.com");
    QString ApplicationId;
    QString ApplicationKey;

    net::HttpClient& Http() { return FHttp; }
    std::mutex& Mutex() { return FMutex; }

    // Fills App_ID and Client_Secret from the settings where the caller left
    // them empty; raises when either is still empty.
    void SetApplicationCredentials();
    // The raw schema answer of `Source`; fills Fields.
    QString GetSchemaInfo(const QString& Source);
    // Fields and every row of `Source`.
    void GetData(const QString& Source);

    // The part of a source text after its first "=" (at most 2,000
    // characters), and the part before it.
    static QString SchemaKey(const QString& Source);
    static QString SourceName(const QString& Source);

  private:
    QByteArray SignedPost(const QString& path, const QByteArray& body);

    net::HttpClient FHttp;
    std::mutex FMutex;
};

// The process-wide module.
TSlemmaRestDM& SlemmaModule();

}  // namespace kestrava
