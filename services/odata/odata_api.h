// TODATAAPI: the client of an OData service. It reads the service's metadata
// document, lists its entity sets and the properties of one set through
// built-in XSLT 1.0 stylesheets (libxslt, names passed as parameters), and
// reads every record of one entity set as JSON, following the service's
// continuation links ("@odata.nextLink", "odata.nextLink", "__next") within
// the service's own address, handing each record on as a TTrValues row.
//
// HTTP and network errors, answers that are not the expected XML or JSON and
// stylesheet errors raise (net::NetError, web::ServiceError).
//
// Threading: one instance serves one reader in one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/events.h"
#include "core/field_defs.h"
#include "platform/net/http_client.h"

namespace kestrava {

class TODATAAPI {
  public:
    // Parameters of a stylesheet: name and value, passed as strings.
    using XslParams = std::vector<std::pair<QByteArray, QString>>;

    // Service root address, ending with "/".
    QString Url;
    QString Username;
    QString Password;
    // Credentials with the first request; otherwise on the server's challenge.
    bool BasicAuthentication = false;
    QString ProxyServer;
    std::int32_t ProxyPort = 0;
    QString ProxyUserName;
    QString ProxyPassword;
    // Records in the answers of the last read, over all its pages.
    std::int64_t Records = 0;
    // 1-based number of the record being delivered.
    std::int64_t CurRecNo = 0;
    // Set when the record handler asked to stop.
    bool Done = false;
    // While a page's records are delivered: the service named a next page,
    // so Records does not yet hold the total.
    bool MorePages = false;
    TSetDataAEvent onSetData;

    // The HTTP client of every request (CA file, time-outs).
    net::HttpClient& Http() { return FHttp; }

    // Copies the credentials and the proxy into the HTTP client.
    void ApplyHttpSettings();
    // The entity set names joined by ";".
    QString GetListOfTables();
    // The properties of one entity set: FieldNo from 1, FieldName, DataType
    // "STRING". The metadata is read once per instance.
    TZUBFieldDefs GetFieldsForTable(const QString& TableName);
    // Delivers every record of an entity set.
    void GetTableRecords(const QString& Table);
    // Delivers the records of one JSON answer of an entity set, whose row
    // has `Fields`, and counts them in Records and CurRecNo; sets MorePages
    // and returns the next page's link as the answer names it (empty for
    // none). Raises web::ServiceError for an answer that is not JSON or has
    // no records member.
    QString ReadRecordsPage(const net::HttpResponse& Answer, const TZUBFieldDefs& Fields);

    // Of a metadata document: the entity set names joined by ";"; the properties of entity set
    // `TableName` as GetFieldsForTable gives them. Raise as TransformXml does.
    static QString EntitySetsOf(const QByteArray& Metadata);
    static TZUBFieldDefs FieldsOf(const QByteArray& Metadata, const QString& TableName);

    // The text result of the XSLT 1.0 stylesheet `XSL` applied to `XML`.
    // Raises web::ServiceError when either does not parse or the stylesheet
    // fails; the stylesheet may neither read nor write files or the network.
    static QString TransformXml(const QByteArray& XML, const QByteArray& XSL,
                                const XslParams& Params = {});

  private:
    void LoadMetadata();

    net::HttpClient FHttp;
    QByteArray FMetadata;
};

}  // namespace kestrava
