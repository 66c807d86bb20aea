/*
 * Turns calls into Salesforce REST, SOAP and Bulk requests, and the answers into field
 * definitions, rows, or a success flag with an error text. REST requests take their headers from
 * Authorised, which may renew the token and with it replace the instance address and empty the
 * describe cache, so addresses are built after it. A query page goes from FetchQueryPage to
 * DeliverQueryPage, which sets Done and NextUrl and passes rows to ProcessData; GetMoreData
 * repeats this with NextUrl. The Bulk calls use the session kept by SoapLogin instead, in the
 * order SoapLogin, CreateJob, AddBatch, CloseJob.
 */
#include "services/salesforce/salesforce_api.h"

#include <QUrl>

#include "core/tools/text_tools.h"
#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "platform/net/request_scope.h"
#include "services/salesforce/salesforce_messages.h"
#include "services/web/json_answer.h"
#include "services/web/service_error.h"

namespace kestrava {

namespace sfmsg = salesforce::messages;
using web::Json;

namespace {

// Object lists, descriptions and single records use this path; queries have their own version in
// QueryPath, and the SOAP and Bulk addresses carry theirs too.
const QString kData31 = QStringLiteral("/services/data/v31.0/sobjects/");
// 1,800,000 ms, in the 64-bit type that QDateTime::msecsTo returns.
constexpr qint64 kSalesforceTokenLifeMs = 30 * 60 * 1000;
const QString kAsyncNamespace = QStringLiteral("http://www.force.com/2009/06/asyncapi/dataload");

// Decodes one form value. Plus signs become spaces before the percent decoding, so an encoded plus
// survives: "a+b%2Bc" gives "a b+c", where the reverse order would give "a b c".
QString FromForm(QByteArray value) {
    value.replace('+', ' ');
    return QUrl::fromPercentEncoding(value);
}

QString NoQuotes(QString text) {
    return text.remove(u'"');
}

QString RowName(const QString& name) {
    return AddBrackets(NoQuotes(name).toUpper());
}

// The type named by the "attributes" member an object starts with.
QString RecordType(const Json& record) {
    // begin() of an empty object must not be dereferenced, so such an object has an empty type.
    if (record.empty()) {
        return {};
    }
    return web::MemberText(record.begin().value(), "type");
}

// A JSON null leaves StrValue unset and sets ValueIsNull, which keeps it apart from a string that
// reads "null".
TTrValue RowValue(std::int32_t id, const QString& name, const Json& value) {
    TTrValue v;
    v.FieldID = id;
    v.FieldName = RowName(name);
    v.ValueIsNull = value.is_null();
    if (!v.ValueIsNull) {
        v.StrValue = web::JsonValueText(value);
    }
    return v;
}

// The text between the first `open` and the `close` after it; empty when
// either is missing.
QString Between(const QByteArray& body, const char* open, const char* close) {
    const qsizetype start = body.indexOf(open);
    if (start < 0) {
        return {};
    }
    // The search for `close` starts behind `open`. In "<jobInfo><id>750J</id>" `open` is found at
    // 9, so the value runs from 13 to 17.
    const qsizetype from = start + qsizetype(qstrlen(open));
    const qsizetype end = body.indexOf(close, from);
    return end < 0 ? QString() : QString::fromUtf8(body.mid(from, end - from)).trimmed();
}

// `text` for the inside of an XML element.
QString XmlText(const QString& text) {
    return text.toHtmlEscaped();
}

// Since Between trims its result, an element that holds nothing but blanks raises just like a
// missing one. The status and the start of the body go into the message.
QString ElementOrRaise(const net::HttpResponse& r, const char* open, const char* close) {
    const QString value = Between(r.body, open, close);
    if (value.isEmpty()) {
        throw web::ServiceError(QString::fromLatin1(sfmsg::kMissingElement)
                                    .arg(QString::fromLatin1(open))
                                    .arg(r.status)
                                    .arg(net::BodyStart(r.body)));
    }
    return value;
}

// Wraps `inner` in the jobInfo element as UTF-8. `inner` is inserted as it stands, so callers pass
// its values through XmlText first.
QByteArray JobInfo(const QString& inner) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<jobInfo xmlns=\"") +
            kAsyncNamespace + QStringLiteral("\">\r\n") + inner + QStringLiteral("</jobInfo>\r\n"))
        .toUtf8();
}

}  // namespace

TSalesForceAPI::TSalesForceAPI() {
    // The lambda captures `this`, so the handler stays bound to the object constructed here.
    ProcessData = [this](const TTrValues& Row, bool& Abort) { ForwardRecord(Row, Abort); };
}

// The limit itself still counts as valid: an age of 1,800,000 ms is not expired, 1,800,001 ms is.
// Before the first token ReqTime is invalid, which counts as expired.
bool TSalesForceAPI::Expired() const {
    return !ReqTime.isValid() || ReqTime.msecsTo(Clock()) > kSalesforceTokenLifeMs;
}

// The old token, address and describe cache go before the request is sent. If the request raises,
// no old token is left to use, and the next Authorised call finds an empty one and tries again.
void TSalesForceAPI::Renew() {
    FAccessToken.clear();
    FInstanceUrl.clear();
    FSourceFields.clear();
    FTableName.clear();
    if (!Password.isEmpty()) {
        net::TRequestScope::PasswordGoesTo(Environment);
    }
    // The password and the security token travel as one value with nothing between them. The
    // "urlencoded" format asks for an answer of name=value pairs, which the loop below splits.
    const net::HttpResponse r =
        FHttp.postForm(Environment + QStringLiteral("/services/oauth2/token"),
                       {{QStringLiteral("client_id"), Client_id},
                        {QStringLiteral("client_secret"), Client_Secret},
                        {QStringLiteral("grant_type"), QStringLiteral("password")},
                        {QStringLiteral("username"), Username},
                        {QStringLiteral("password"), Password + Security_Token},
                        {QStringLiteral("format"), QStringLiteral("urlencoded")}},
                       {{"Accept", "*.*"}});
    // Split before decoding, so an encoded "&" or "=" stays in its value.
    for (const QByteArray& pair : r.body.trimmed().split('&')) {
        // The split is at the first "=", so later ones belong to the value. A pair without "=" is
        // a name with an empty value.
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : FromForm(pair.mid(eq + 1));
        if (name == "access_token") {
            FAccessToken = value;
        } else if (name == "instance_url") {
            FInstanceUrl = value;
        }
    }
    // Set after the request has returned, so a request that raises does not make the token look
    // fresh.
    ReqTime = Clock();
}

QString TSalesForceAPI::Access_token() {
    Authorised();
    return FAccessToken;
}

QString TSalesForceAPI::Instance_url() {
    Authorised();
    return FInstanceUrl;
}

// Callers store the result before they build an address from FInstanceUrl, because a renewal in
// here can change it. Calling this inside the argument list of the request would leave the order
// of the two to the compiler.
net::HttpHeaders TSalesForceAPI::Authorised() {
    if (FAccessToken.isEmpty()) {
        Renew();
    }
    // After a renewal just above, ReqTime is the present time, so this test does not cause a
    // second request.
    if (Expired()) {
        Renew();
    }
    return {{"Authorization", "OAuth " + FAccessToken.toUtf8()},
            {"Accept", "*.*"},
            {"Content-Type", "application/json"}};
}

// Builds the address from FInstanceUrl without renewing, so Authorised has to run first. Each part
// is encoded by itself: the value "a b/c?" of the field Ext__c ends as Ext__c/a%20b%2Fc%3F, and
// its slash does not start a new path segment.
QString TSalesForceAPI::RecordAddress(const QString& Table, const QString& ID,
                                      const QString& ExternalIdField) {
    const QString field =
        ExternalIdField.isEmpty() ? QString() : net::PercentEncoded(ExternalIdField) + u'/';
    return FInstanceUrl + kData31 + net::PercentEncoded(Table) + u'/' + field +
           net::PercentEncoded(ID);
}

QByteArray TSalesForceAPI::HttpGet(const QString& Path) {
    const net::HttpHeaders headers = Authorised();
    return FHttp.get(FInstanceUrl + Path, headers).body;
}

QString TSalesForceAPI::GetListOfTables() {
    const net::HttpHeaders headers = Authorised();
    const net::HttpResponse r = FHttp.get(FInstanceUrl + kData31, headers);
    const Json root = web::ParseJsonAnswer(r);
    const auto objects = root.find("sobjects");
    if (!root.is_object() || objects == root.end() || !objects->is_array()) {
        web::RaiseUnexpected(r, "sobjects");
    }
    // toInt gives 0 for a text that is not a number.
    maxBatchSize = web::MemberText(root, "maxBatchSize").toInt();
    QStringList names;
    for (const Json& o : *objects) {
        names << NoQuotes(web::MemberText(o, "name"));
    }
    return names.join(u';');
}

// The result refers to the cache itself, so the next renewal or the description of another object
// changes it under the caller. A cached answer is returned without a look at the age of the token.
const TZUBFieldDefs& TSalesForceAPI::GetFieldsForTable(const QString& TableName) {
    if (TableName == FTableName && !FTableName.isEmpty()) {
        return FSourceFields;
    }
    const net::HttpHeaders headers = Authorised();
    // The cache is emptied before the request and FTableName is set again only after the last
    // field is stored. A failure between the two leaves no half-filled list that a later call
    // would take for complete.
    FSourceFields.clear();
    FTableName.clear();
    const net::HttpResponse r = FHttp.get(
        FInstanceUrl + kData31 + net::PercentEncoded(TableName) + QStringLiteral("/describe/"),
        headers);
    const Json root = web::ParseJsonAnswer(r);
    const auto fields = root.find("fields");
    if (!root.is_object() || fields == root.end() || !fields->is_array()) {
        web::RaiseUnexpected(r, "fields");
    }
    std::int32_t no = 0;
    for (const Json& f : *fields) {
        TZUBFieldDef d;
        // Numbered from 1 in the order of the answer; FetchRecordById uses these numbers as the
        // FieldID of its values.
        d.FieldNo = ++no;
        d.FieldName = web::MemberText(f, "name");
        d.Length = web::MemberText(f, "length").toInt();
        // Only the text "true" makes a field optional.
        d.Mandatory = web::MemberText(f, "nillable") != QLatin1String("true");
        d.DataType = web::MemberText(f, "type").toUpper();
        d.PK = d.DataType.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
        d.DBDefault = web::MemberText(f, "defaultValue");
        d.Precision = web::MemberText(f, "precision").toInt();
        d.Scale = web::MemberText(f, "scale").toInt();
        // Whatever the service type in DataType, values are handed on as text in StrValue, so the
        // field type is string throughout.
        d.FieldType = d.ValFieldType = TZubFieldType::dftString;
        FSourceFields.push_back(std::move(d));
    }
    FTableName = TableName;
    return FSourceFields;
}

// The SOQL text is encoded as one parameter value, so an "&" in a condition such as Name = 'a&b'
// does not end it. The version also stands in the paths of the later pages, which come from the
// service and do not pass through here.
QString TSalesForceAPI::QueryPath(const QString& Sql) const {
    return QStringLiteral("/services/data/v29.0/") +
           (UseQueryAll ? QStringLiteral("queryAll") : QStringLiteral("query")) +
           QStringLiteral("/?q=") + net::PercentEncoded(Sql);
}

// Forgetting the pages read lets a new query use a page path that an earlier one has already read.
void TSalesForceAPI::RunQuery(const QString& Sql) {
    CurRecNo = 0;
    FPagesRead.clear();
    ProcessQueryPage(QueryPath(Sql));
}

void TSalesForceAPI::GetRecords(const QString& Sql) {
    RunQuery(Sql);
}

void TSalesForceAPI::GetTableRecords(const QString& Table) {
    // `fields` refers to the cache, which a renewal inside FetchQueryPage can empty. The names are
    // therefore copied out before any query is sent.
    const TZUBFieldDefs& fields = GetFieldsForTable(Table);
    QStringList names;
    for (const TZUBFieldDef& f : fields) {
        names << f.FieldName;
    }
    CurRecNo = 0;
    FPagesRead.clear();
    QueryPage page;
    try {
        // Set anew for this read, because an earlier one may have left the per-Id handler in
        // place. The handler chosen here also serves the later pages that GetMoreData delivers.
        ProcessData = [this](const TTrValues& Row, bool& Abort) { ForwardRecord(Row, Abort); };
        page =
            FetchQueryPage(QueryPath(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                                     QStringLiteral(" from ") + Table));
    } catch (const net::HttpCancelled&) {
        // A cancelled request ends the read. This handler has to stand before the general one, or
        // the cancellation would start the fallback query.
        throw;
    } catch (const rtl::Exception&) {
        // Some objects refuse a query of all their fields; each record is
        // then read by its Id. Only the request falls back: a failure while
        // the records are handed on must not read them a second time.
        ProcessData = [this](const TTrValues& Row, bool& Abort) { FetchRecordById(Row, Abort); };
        // With Id as the sole field, the first value of each row is the record's Id, which is
        // where FetchRecordById looks for it.
        page = FetchQueryPage(QueryPath(QStringLiteral("SELECT Id from ") + Table));
    }
    DeliverQueryPage(page);
}

void TSalesForceAPI::ProcessQueryPage(const QString& Path) {
    DeliverQueryPage(FetchQueryPage(Path));
}

// Leaves Done, NextUrl and the counters alone, so GetTableRecords can send another query after a
// failed one without undoing anything.
TSalesForceAPI::QueryPage TSalesForceAPI::FetchQueryPage(const QString& Path) {
    const net::HttpHeaders headers = Authorised();
    const net::HttpResponse r = FHttp.get(FInstanceUrl + Path, headers);
    // Not const, so that the page can be moved out on return instead of copied.
    Json root = web::ParseJsonAnswer(r);
    const auto records = root.find("records");
    if (!root.is_object() || records == root.end() || !records->is_array()) {
        web::RaiseUnexpected(r, "records");
    }
    return root;
}

// The paging state is set before the first record is handed on, so a handler already sees the
// values of this page. Any "done" other than "true" means that more pages follow.
void TSalesForceAPI::DeliverQueryPage(const QueryPage& root) {
    Done = web::MemberText(root, "done") == QLatin1String("true");
    Records = web::MemberText(root, "totalSize").toLongLong();
    NextUrl = Done ? QString() : NoQuotes(web::MemberText(root, "nextRecordsUrl"));
    for (const Json& record : root.at("records")) {
        // Counted before the check, so an entry that is not an object still takes a number
        // although it gives no row.
        ++CurRecNo;
        if (!record.is_object()) {
            continue;
        }
        TTrValues row;
        const QString type = RecordType(record);
        // The first member is taken to be "attributes" and is left out by position, not by name,
        // so the order of the members matters here.
        for (auto m = std::next(record.begin()); m != record.end(); ++m) {
            const QString member = QString::fromStdString(m.key());
            // A related object is spread over the row one level deep: Name within Account becomes
            // [ACCOUNT.ACCOUNT.NAME], from member, type and key. An object inside that one stays a
            // single value holding its JSON text. A related record that is null takes the other
            // branch and gives one null value.
            if (m.value().is_object()) {
                const Json& related = m.value();
                const QString relatedType = RecordType(related);
                if (related.empty()) {
                    continue;
                }
                for (auto rm = std::next(related.begin()); rm != related.end(); ++rm) {
                    row.push_back(RowValue(
                        std::int32_t(row.size()) + 1,
                        member + u'.' + relatedType + u'.' + QString::fromStdString(rm.key()),
                        rm.value()));
                }
            } else {
                row.push_back(
                    RowValue(std::int32_t(row.size()) + 1, type + u'.' + member, m.value()));
            }
        }
        // Without a receiver the records are still counted, but ProcessData is not called, which
        // spares the per-Id handler its requests.
        if (onSetData) {
            bool abort = false;
            ProcessData(row, abort);
            if (abort) {
                // Overrides the service's answer, so a caller that loops until Done stops without
                // asking for another page.
                Done = true;
                break;
            }
        }
    }
}

void TSalesForceAPI::GetMoreData() {
    if (FPagesRead.contains(NextUrl)) {
        throw web::ServiceError(
            QString::fromLatin1(salesforce::messages::kRepeatedNextLink).arg(NextUrl));
    }
    // Noted before the request, so a page whose request fails counts as read too.
    FPagesRead.insert(NextUrl);
    ProcessQueryPage(NextUrl);
}

void TSalesForceAPI::ForwardRecord(const TTrValues& Row, bool& Abort) {
    if (onSetData) {
        onSetData(Row, Abort);
    }
}

void TSalesForceAPI::FetchRecordById(const TTrValues& Row, bool& Abort) {
    // A copy, because Authorised in the loop below may renew and empty FSourceFields while the
    // indexes still run over it.
    const TZUBFieldDefs fields = FSourceFields;
    TTrValues row;
    for (const TZUBFieldDef& f : fields) {
        TTrValue v;
        v.FieldID = f.FieldNo;
        // The name as the service describes it, not the bracketed upper-case form that RowName
        // gives to query rows.
        v.FieldName = f.FieldName;
        v.ValueIsNull = true;
        row.push_back(v);
    }
    const QString id = Row.empty() ? QString() : Row.front().StrValue;
    // Half the fields, rounded up: 3 fields give the ranges 0 to 2 and 2 to 3, and 1 field gives 0
    // to 1 and an empty range that is skipped. The test for an empty list keeps the unsigned size
    // from wrapping at zero.
    const std::size_t half = fields.empty() ? 0 : (fields.size() - 1) / 2 + 1;
    for (const auto& [from, to] : {std::pair{std::size_t(0), half}, {half, fields.size()}}) {
        if (from >= to) {
            continue;
        }
        QStringList names;
        for (std::size_t i = from; i < to; ++i) {
            names << fields[i].FieldName;
        }
        // Each half has its own try, so the values of one are kept when the other fails.
        try {
            const net::HttpHeaders headers = Authorised();
            const net::HttpResponse r =
                FHttp.get(RecordAddress(FTableName, id) + QStringLiteral("?fields=") +
                              net::PercentEncoded(names.join(u',')),
                          headers);
            const Json values = web::ParseJsonAnswer(r);
            for (std::size_t i = from; i < to; ++i) {
                const auto it = values.find(fields[i].FieldName.toStdString());
                if (it != values.end() && !it->is_null()) {
                    row[i].StrValue = web::JsonValueText(*it);
                    // An empty text counts as null here, unlike in RowValue, where only a JSON
                    // null does.
                    row[i].ValueIsNull = row[i].StrValue.isEmpty();
                }
            }
        } catch (const net::HttpCancelled&) {
            throw;
        } catch (const rtl::Exception&) {
            // A failing half leaves its values empty.
        }
    }
    // Goes straight to onSetData, since ProcessData may be bound to this very method and would
    // call it again.
    if (onSetData) {
        onSetData(row, Abort);
    }
}

// Success needs an answer whose "success" is true. An answer that arrives without raising but says
// otherwise puts its whole body into EMSG without a prefix; a raised error gets the prefix.
bool TSalesForceAPI::AddRecord(const QString& Table, const QByteArray& Data, QString& EMSG) {
    try {
        const net::HttpHeaders headers = Authorised();
        const net::HttpResponse r = FHttp.post(
            FInstanceUrl + kData31 + net::PercentEncoded(Table) + u'/', Data, {}, headers);
        Json answer;
        if (web::TryParseJson(r.body, answer) &&
            web::MemberText(answer, "success") == QLatin1String("true")) {
            return true;
        }
        EMSG = QString::fromUtf8(r.body);
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kPostError) + e.message();
    }
    return false;
}

bool TSalesForceAPI::UpdateRecord(const QString& Table, const QString& ID, const QByteArray& Data,
                                  QString& EMSG, const QString& ExternalIdField) {
    try {
        const net::HttpHeaders headers = Authorised();
        // The answer is not looked at: a request that does not raise counts as done.
        FHttp.patch(RecordAddress(Table, ID, ExternalIdField), Data, {}, headers);
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kPostError) + e.message();
        return false;
    }
}

bool TSalesForceAPI::DeleteRecord(const QString& Table, const QString& ID, QString& EMSG,
                                  const QString& ExternalIdField) {
    try {
        const net::HttpHeaders headers = Authorised();
        FHttp.del(RecordAddress(Table, ID, ExternalIdField), headers);
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kDeleteError) + e.message();
        return false;
    }
}

bool TSalesForceAPI::GetRecord(const QString& Table, const QString& ID, QString& EMSG,
                               const QString& ExternalIdField) {
    try {
        const net::HttpHeaders headers = Authorised();
        // The body is dropped, since only whether the request raises matters here.
        FHttp.get(RecordAddress(Table, ID, ExternalIdField), headers);
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kGetRecordError) + e.message();
        return false;
    }
}

bool TSalesForceAPI::RecordExists(const QString& Table, const QString& ID,
                                  const QString& ExternalIdField) {
    try {
        const net::HttpHeaders headers = Authorised();
        FHttp.get(RecordAddress(Table, ID, ExternalIdField), headers);
        return true;
    } catch (const net::HttpError& e) {
        if (e.status() == 404) {
            return false;
        }
        // Other statuses go on to the caller, so a refused or failing request is not mistaken for
        // a missing record.
        throw;
    }
}

bool TSalesForceAPI::SoapLogin(QString& EMSG) {
    // The values are escaped for XML, so a password with "<" or "&" keeps the envelope well
    // formed. The empty last entry makes the joined text end with a line break.
    const QStringList lines{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"),
        QStringLiteral("<env:Envelope xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""),
        QStringLiteral("    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""),
        QStringLiteral("    xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"),
        QStringLiteral("  <env:Body>"),
        QStringLiteral("    <n1:login xmlns:n1=\"") + XmlText(SoapNamespace) +
            QStringLiteral("\">"),
        QStringLiteral("      <n1:username>") + XmlText(Username) +
            QStringLiteral("</n1:username>"),
        QStringLiteral("      <n1:password>") + XmlText(Password + Security_Token) +
            QStringLiteral("</n1:password>"),
        QStringLiteral("    </n1:login>"),
        QStringLiteral("  </env:Body>"),
        QStringLiteral("</env:Envelope>"),
        QString()};
    try {
        if (!Password.isEmpty()) {
            net::TRequestScope::PasswordGoesTo(Environment);
        }
        const net::HttpResponse r =
            FHttp.post(Environment + QStringLiteral("/services/Soap/u/31.0"),
                       lines.join(QStringLiteral("\r\n")).toUtf8(), "text/xml; charset=UTF-8",
                       {{"SOAPAction", "login"}});
        const QString session = ElementOrRaise(r, "<sessionId>", "</sessionId>");
        const QByteArray https = "https://";
        const qsizetype start = r.body.indexOf(https);
        const qsizetype end =
            start < 0 ? -1 : r.body.indexOf(ServiceDomain.toUtf8(), start + https.size());
        if (end < 0) {
            throw web::ServiceError(QString::fromLatin1(sfmsg::kMissingElement)
                                        .arg(QStringLiteral("https://...") + ServiceDomain)
                                        .arg(r.status)
                                        .arg(net::BodyStart(r.body)));
        }
        // Both members are set after both values have been found, so a failed login leaves an
        // earlier session as it was.
        FsessionId = session;
        FServerUrl =
            QString::fromUtf8(r.body.mid(start + https.size(), end - start - https.size()));
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kSoapLoginError) + e.message();
        return false;
    }
}

// Called inside the try of AddBatch and CloseJob, so its error becomes their false and EMSG, and
// no request is sent.
void TSalesForceAPI::RequireJob() const {
    if (FJobID.isEmpty()) {
        throw web::ServiceError(QString::fromLatin1(sfmsg::kNoJob));
    }
}

// Puts back the ServiceDomain that SoapLogin cut off, so the domain must not change between login
// and job.
QString TSalesForceAPI::JobAddress() const {
    return QStringLiteral("https://") + FServerUrl + ServiceDomain +
           QStringLiteral("/services/async/31.0/job");
}

net::HttpHeaders TSalesForceAPI::SessionHeader() const {
    return {{"X-SFDC-Session", FsessionId.toUtf8()}};
}

bool TSalesForceAPI::CreateJob(const QString& Table, const QString& Operation, QString& EMSG) {
    // The batches of the previous job are dropped even when the new job is refused.
    FBatches.clear();
    FBatchesStatuses.clear();
    // A job that could not be created takes no batches meant for it.
    FJobID.clear();
    try {
        const QByteArray body =
            JobInfo(QStringLiteral("  <operation>") + XmlText(Operation) +
                    QStringLiteral("</operation>\r\n  <object>") + XmlText(Table) +
                    QStringLiteral("</object>\r\n  <contentType>CSV</contentType>\r\n"));
        const net::HttpResponse r =
            FHttp.post(JobAddress(), body, "application/xml; charset=UTF-8", SessionHeader());
        FJobID = ElementOrRaise(r, "<id>", "</id>");
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kCreateJobError) + e.message();
        return false;
    }
}

bool TSalesForceAPI::AddBatch(const QByteArray& Csv, QString& EMSG) {
    try {
        RequireJob();
        const net::HttpResponse r =
            FHttp.post(JobAddress() + u'/' + net::PercentEncoded(FJobID) + QStringLiteral("/batch"),
                       Csv, "text/csv", SessionHeader());
        // ElementOrRaise runs before anything is appended, so an answer without an id adds to
        // neither list. Both lists grow together, and one index serves both.
        FBatches << ElementOrRaise(r, "<id>", "</id>");
        FBatchesStatuses << QString();
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kAddBatchError) + e.message();
        return false;
    }
}

// The job id and the batch lists stay readable after closing; the next CreateJob clears them.
bool TSalesForceAPI::CloseJob(QString& EMSG) {
    try {
        RequireJob();
        FHttp.post(JobAddress() + u'/' + net::PercentEncoded(FJobID),
                   JobInfo(QStringLiteral("  <state>Closed</state>\r\n")),
                   "application/xml; charset=UTF-8", SessionHeader());
        return true;
    } catch (const rtl::Exception& e) {
        EMSG = QString::fromLatin1(sfmsg::kCloseJobError) + e.message();
        return false;
    }
}

}  // namespace kestrava
