// TSalesForceAPI: the client of the Salesforce REST interface. It gets an
// access token by the OAuth password grant (renewed when more than 30
// minutes old), lists objects, describes one object (cached per object until
// the next renewal), runs SOQL queries page by page and hands each record on
// as a flattened TTrValues row, creates, updates, reads and deletes single
// records, and carries the SOAP login and the Bulk job calls.
//
// Credentials go in request bodies and headers only, never in an address;
// nothing is logged. HTTP and network errors and answers that are not the
// expected JSON raise (net::NetError, web::ServiceError); the record and
// Bulk calls catch them and return false with a prefixed text instead.
//
// Threading: one instance serves one reader or one target module, in one
// thread at a time.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/events.h"
#include "core/field_defs.h"
#include "core/rows.h"
#include "platform/net/http_client.h"
#include "services/web/json_answer.h"

namespace kestrava {

class TSalesForceAPI {
  public:
    TSalesForceAPI();

    QString Client_id;
    QString Client_Secret;
    QString Username;
    QString Password;
    // Appended to the password in the token request and the SOAP login.
    QString Security_Token;
    // Login base address: scheme and host, no trailing slash.
    QString Environment = QStringLiteral("https://login.salesforce.com");
    // The partner SOAP namespace of the login, and the domain that follows
    // the server name in the Bulk job address.
    QString SoapNamespace = QStringLiteral("urn:partner.soap.sforce.com");
    QString ServiceDomain = QStringLiteral(".salesforce.com");
    // Query through "queryAll" (deleted and archived records included).
    bool UseQueryAll = false;
    TSetDataAEvent onSetData;
    // The handler each query record goes through: ForwardRecord by default,
    // FetchRecordById for the per-Id reading of GetTableRecords.
    TSetDataAEvent ProcessData;

    // The current token and instance address; reading renews first when
    // there is none or it has expired.
    QString Access_token();
    QString Instance_url();
    // Local time of the last successful token request.
    QDateTime ReqTime;
    // Where the time comes from (tests inject theirs).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // From the last object list and the last query page.
    std::int32_t maxBatchSize = 0;
    std::int64_t Records = 0;
    // 1-based number of the record being delivered, over all pages.
    std::int64_t CurRecNo = 0;
    bool Done = true;
    // Path of the next page, relative to the instance address.
    QString NextUrl;

    // The HTTP client of every request (CA file, proxy, time-outs).
    net::HttpClient& Http() { return FHttp; }

    // True when more than 30 minutes have passed since ReqTime.
    bool Expired() const;
    // Requests a new token; forgets the describe cache.
    void Renew();

    // Authorised GET of Instance_url + Path; the body.
    QByteArray HttpGet(const QString& Path);
    // The object names, joined by ";".
    QString GetListOfTables();
    // The fields of one object (described once per object and token).
    const TZUBFieldDefs& GetFieldsForTable(const QString& TableName);
    // Runs a SOQL text and delivers its first page; GetMoreData the next
    // ones while Done is false, and raises web::ServiceError when the next
    // page is one the query has read already.
    void GetRecords(const QString& Sql);
    // Reads every field of an object; when the service refuses the query of
    // all fields, each record is read by its Id instead (two requests each).
    void GetTableRecords(const QString& Table);
    void ProcessQueryPage(const QString& Path);
    void GetMoreData();

    // Record calls: false with EMSG set when the service refuses.
    bool AddRecord(const QString& Table, const QByteArray& Data, QString& EMSG);
    // `ID` is a record id, or with `ExternalIdField` a value of that field
    // (an upsert for UpdateRecord).
    bool UpdateRecord(const QString& Table, const QString& ID, const QByteArray& Data,
                      QString& EMSG, const QString& ExternalIdField = {});
    bool DeleteRecord(const QString& Table, const QString& ID, QString& EMSG,
                      const QString& ExternalIdField = {});
    // Existence test.
    bool GetRecord(const QString& Table, const QString& ID, QString& EMSG,
                   const QString& ExternalIdField = {});
    // True when the record exists, false when the service does not know it
    // (404); raises when the question cannot be answered.
    bool RecordExists(const QString& Table, const QString& ID, const QString& ExternalIdField = {});

    // Bulk interface: SOAP login, then one job with its CSV batches.
    bool SoapLogin(QString& EMSG);
    bool CreateJob(const QString& Table, const QString& Operation, QString& EMSG);
    bool AddBatch(const QByteArray& Csv, QString& EMSG);
    bool CloseJob(QString& EMSG);
    const QStringList& Batches() const { return FBatches; }
    const QStringList& BatchesStatuses() const { return FBatchesStatuses; }
    const QString& JobID() const { return FJobID; }

    // The two record handlers.
    void ForwardRecord(const TTrValues& Row, bool& Abort);
    void FetchRecordById(const TTrValues& Row, bool& Abort);

  private:
    // Renews when needed and gives the headers of an authorised request.
    net::HttpHeaders Authorised();
    QString RecordAddress(const QString& Table, const QString& ID,
                          const QString& ExternalIdField = {});
    // A query page's answer: an object with a "records" array.
    using QueryPage = web::Json;
    QString QueryPath(const QString& Sql) const;
    void RunQuery(const QString& Sql);
    // The request of one page; raises unless the answer holds "records".
    QueryPage FetchQueryPage(const QString& Path);
    void DeliverQueryPage(const QueryPage& Page);
    QString JobAddress() const;
    // Raises unless CreateJob has opened a job.
    void RequireJob() const;
    net::HttpHeaders SessionHeader() const;

    net::HttpClient FHttp;
    QString FAccessToken;
    QString FInstanceUrl;
    TZUBFieldDefs FSourceFields;
    QString FTableName;
    // The next-page paths the running query has read.
    QSet<QString> FPagesRead;
    QString FsessionId;
    QString FServerUrl;
    QString FJobID;
    QStringList FBatches;
    QStringList FBatchesStatuses;
};

}  // namespace kestrava
