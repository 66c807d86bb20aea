// TSlemmaRestDM: the client of the Slemma service: the login that obtains
// an account's permanent token (in the system browser, BrowserLogin), the
// list of the account's data sources, the schema ("openSchema") and rows of
// one source, and the upload of a CSV file into a source. Every request is
// signed by the "sig" (SHA-1 of the application key and the permanent
// token) and "appid" headers. A source is named "display name=schema key".
//
// The application id and key have no built-in value: they come from the
// caller (a connection's Client_id and Client_Secret) or from the settings
// ApplicationId and ApplicationKey; a request without them fails. Secrets
// and the signature's inputs are never logged.
//
// Network and HTTP errors raise (net::NetError); answers of an unexpected
// shape give an empty list, schema or token.
//
// Threading: SlemmaModule() is process-wide; hold Mutex() while setting the
// credentials and using the results.
#pragma once

#include <QString>
#include <mutex>

#include "core/arrays.h"
#include "core/field_defs.h"
#include "core/rows.h"
#include "platform/net/browser_login.h"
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
    // Where the login's browser comes back to (see net::BrowserLogin; the
    // address registered with the service), and how long the login waits.
    QString RedirectAddress = QStringLiteral("http://127.0.0.1");
    int LoginTimeoutMs = 300000;

    net::HttpClient& Http() { return FHttp; }
    std::mutex& Mutex() { return FMutex; }

    // Fills App_ID and Client_Secret from the settings where the caller left
    // them empty; raises when either is still empty.
    void SetApplicationCredentials();
    // Runs the login in the system browser and asks for the account's
    // permanent token with the code the browser came back with. The token,
    // or an empty text when the login gave no code, `cancelled` ended the
    // wait, or the answer holds no "Token". `cancelled` runs on the calling
    // thread while it waits for the browser.
    QString GetAccessToken(const net::BrowserLogin::CancelHook& cancelled = {});
    // The account's data sources, one "display name=schema key" text each,
    // in the service's order. Requires App_ID, Client_Secret and
    // Permanent_Token (or the settings) as for every request.
    StringArray GetListOfObjects();
    // The raw schema answer of `Source`; fills Fields.
    QString GetSchemaInfo(const QString& Source);
    // Fields and every row of `Source`.
    void GetData(const QString& Source);
    // Uploads the CSV file `FileName` (header line, "," delimiter, empty
    // text for null, "." decimal point) into `Source` with the schema in
    // Fields: added to its rows when `Append`, else replacing them. Raises
    // when the service answers with a status other than 2xx.
    void LoadData(const QString& Source, const QString& FileName, bool Append);

    // The upload's type name of a schema type (upper case); other types
    // are sent in lower case, as the service names its types.
    static QString SlemmaTypeName(const QString& DataType);

    // The part of a source text after its first "=" (at most 2,000
    // characters; empty without "="), and the part before it (all of it
    // without "=").
    static QString SchemaKey(const QString& Source);
    static QString SourceName(const QString& Source);

  private:
    // Sets the "sig" and "appid" headers; SetApplicationCredentials first.
    net::HttpHeaders SignedHeaders();
    QByteArray SignedPost(const QString& path, const QByteArray& body);

    net::HttpClient FHttp;
    std::mutex FMutex;
};

// The process-wide module.
TSlemmaRestDM& SlemmaModule();

}  // namespace kestrava
