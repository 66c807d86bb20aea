/*
 * Talks to the Slemma service over HTTP: it gets an access token through a browser login, lists
 * objects, reads the fields and rows of one, and uploads a file. A source travels as "name=key";
 * GetListOfObjects() builds such texts, and SourceName() and SchemaKey() take them apart.
 * GetSchemaInfo() fills Fields, which GetData() uses to shape the rows in Data and LoadData()
 * sends as the schema of the file. Requests are signed with Client_Secret and Permanent_Token as
 * they stand at the time of the call.
 */
#include "services/slemma/slemma_rest_dm.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/net/browser_login.h"
#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "services/slemma/slemma_messages.h"
#include "services/web/json_answer.h"
#include "services/web/service_error.h"

namespace kestrava {

using web::Json;

namespace {

constexpr qsizetype kMaxSchemaKey = 2000;

// The "UserData" member's array `name`; nullptr when there is none.
const Json* UserDataArray(const Json& answer, const char* name) {
    if (!answer.is_object()) {
        return nullptr;
    }
    const auto user = answer.find("UserData");
    if (user == answer.end() || !user->is_object()) {
        return nullptr;
    }
    const auto it = user->find(name);
    // The pointer leads into `answer`, so the caller must keep that value alive and unchanged
    // while using it.
    return it != user->end() && it->is_array() ? &*it : nullptr;
}

// `name` and `value` as one line of the service's JSON layout: two blanks,
// the quoted name, ": " and the value's JSON text.
QByteArray MemberLine(const char* name, const QByteArray& value) {
    return QByteArray("  \"") + name + "\": " + value;
}

// dump() adds the quotes and escapes; the replace handler puts U+FFFD for ill-formed UTF-8 where
// the default would throw.
QByteArray JsonString(const QString& text) {
    return QByteArray::fromStdString(
        Json(text.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The application id as the service expects it: its digits as a number.
QByteArray JsonAppId(const QString& id) {
    // Up to 18 digits fit a signed 64-bit integer. "12345" goes out bare, while "12a" or a text of
    // 19 digits goes out as a quoted string.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(id).hasMatch() ? id.toLatin1() : JsonString(id);
}

bool IsBlank(const QByteArray& answer) {
    return answer.trimmed().isEmpty();
}

}  // namespace

// One instance for the whole program, built on the first call, so its callers share the
// credentials, Fields and Data.
TSlemmaRestDM& SlemmaModule() {
    static TSlemmaRestDM module;
    return module;
}

// Cuts at the first '=', so a key may hold further ones: "Sales=a=b" gives "a=b". Without '=' the
// key is empty; beyond kMaxSchemaKey characters the rest is dropped silently.
QString TSlemmaRestDM::SchemaKey(const QString& Source) {
    const qsizetype at = Source.indexOf(u'=');
    return at < 0 ? QString() : Source.mid(at + 1, kMaxSchemaKey);
}

QString TSlemmaRestDM::SourceName(const QString& Source) {
    const qsizetype at = Source.indexOf(u'=');
    return at < 0 ? Source : Source.left(at);
}

// Values already set in the members win; each empty one is filled on its own from the
// application's defaults and keeps that value for later calls. If either is still empty, this
// throws before anything is sent.
void TSlemmaRestDM::SetApplicationCredentials() {
    if (App_ID.isEmpty()) {
        App_ID = ApplicationId;
    }
    if (Client_Secret.isEmpty()) {
        Client_Secret = ApplicationKey;
    }
    if (App_ID.isEmpty() || Client_Secret.isEmpty()) {
        throw web::ServiceError(QString::fromLatin1(slemma::messages::kNoApplication));
    }
}

net::HttpHeaders TSlemmaRestDM::SignedHeaders() {
    SetApplicationCredentials();
    // The hash covers the secret directly followed by the token, in UTF-8, and is sent as 40 hex
    // digits. It must come after SetApplicationCredentials(), which may only now fill
    // Client_Secret.
    const QByteArray sig = QCryptographicHash::hash((Client_Secret + Permanent_Token).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex();
    return {{"sig", sig}, {"appid", App_ID.toUtf8()}, {"Accept", "application/json"}};
}

QByteArray TSlemmaRestDM::SignedPost(const QString& path, const QByteArray& body) {
    const net::HttpHeaders headers = SignedHeaders();
    return FHttp.post(BaseAddress + path, body, "application/json", headers).body;
}

// Trades a code from the browser login for a token. An empty result means that no code came or
// that the answer held no "Token". The token is only returned, not stored: the caller must put it
// into Permanent_Token for later requests to be signed with it.
QString TSlemmaRestDM::GetAccessToken(const net::BrowserLogin::CancelHook& cancelled) {
    SetApplicationCredentials();
    // Needed before the address is built, since the address carries this object's redirect URI.
    net::BrowserLogin login(RedirectAddress);
    login.SetCancelHook(cancelled);
    const QString address = BaseAddress + QStringLiteral("/OAuth?type=token&code=") +
                            net::PercentEncoded(Client_Secret) + QStringLiteral("&appkey=") +
                            net::PercentEncoded(App_ID) + QStringLiteral("&redirect_uri=") +
                            net::PercentEncoded(login.RedirectUri()) +
                            QStringLiteral("&scope=datasets");
    const QString code = login.WaitForCode(address, LoginTimeoutMs);
    if (code.isEmpty()) {
        return {};
    }
    const QByteArray body = "{\r\n" + MemberLine("app_id", JsonAppId(App_ID)) + ",\r\n" +
                            MemberLine("client_secret", JsonString(Client_Secret)) + ",\r\n" +
                            MemberLine("code", JsonString(code)) + "\r\n}";
    const QByteArray answer = SignedPost(QStringLiteral("/OAuth?token=1"), body);
    Json root;
    // The contains() test must precede root["Token"], which would otherwise add a null member to
    // an object and throw on an array.
    if (IsBlank(answer) || !web::TryParseJson(answer, root) || !root.is_object() ||
        !root.contains("Token")) {
        return {};
    }
    return web::JsonValueText(root["Token"]);
}

StringArray TSlemmaRestDM::GetListOfObjects() {
    static const QByteArray request =
        "[{\r\n" + MemberLine("Objtype", "1") + ",\r\n" + MemberLine("PermissionType", "3") +
        ",\r\n" + MemberLine("ShowFolders", "true") + ",\r\n" + MemberLine("SortDirection", "1") +
        ",\r\n" + MemberLine("SortField", "1") + "\r\n}]";
    const QByteArray answer =
        SignedPost(QStringLiteral("/api?s=ObjectService&m=getObjects"), request);
    StringArray list;
    Json root;
    if (IsBlank(answer) || !web::TryParseJson(answer, root) || !root.is_array()) {
        return list;
    }
    for (const Json& element : root) {
        // Two members are read below, so a smaller element would send the iterators past its end.
        if (!element.is_object() || element.size() < 2) {
            continue;
        }
        const auto first = element.begin();
        const auto second = std::next(first);
        // The members are taken by position, not by name: if the first holds 17 and the second
        // "Sales", the entry is "Sales=17", the form SchemaKey() and SourceName() split.
        list << web::JsonValueText(second.value()) + u'=' + web::JsonValueText(first.value());
    }
    return list;
}

// Returns the whole answer as text, because GetData() reads the rows from the same answer. Fields
// is cleared first, so an answer that can't be parsed leaves it empty rather than stale.
QString TSlemmaRestDM::GetSchemaInfo(const QString& Source) {
    Fields.clear();
    const QString key = SchemaKey(Source);
    // The argument goes out as an array: ["abc"] for the key abc, [] when the source has no key.
    const Json keys = key.isEmpty() ? Json::array() : Json::array({key.toStdString()});
    const QByteArray answer = SignedPost(QStringLiteral("/api?s=SourceService&m=openSchema"),
                                         QByteArray::fromStdString(keys.dump()));
    Json root;
    if (web::TryParseJson(answer, root)) {
        if (const Json* fields = UserDataArray(root, "Fields")) {
            for (const Json& f : *fields) {
                TZUBFieldDef d;
                d.FieldNo = std::int32_t(Fields.size()) + 1;
                d.FieldName = web::MemberText(f, "InputName");
                // Upper case is what SlemmaTypeName() compares against.
                d.DataType = web::MemberText(f, "TypeName").toUpper();
                Fields.push_back(std::move(d));
            }
        }
    }
    return QString::fromUtf8(answer);
}

void TSlemmaRestDM::GetData(const QString& Source) {
    Data.clear();
    const QString schema = GetSchemaInfo(Source);
    Json root;
    if (!web::TryParseJson(schema.toUtf8(), root) || !root.is_object()) {
        throw web::ServiceError(QStringLiteral("Slemma: unexpected answer: ") + schema.left(200));
    }
    const Json* rows = UserDataArray(root, "Rows");
    // An object without rows is no error: Data just stays empty. Only an answer that isn't a JSON
    // object throws.
    if (!rows) {
        return;
    }
    for (const Json& element : *rows) {
        TTrValues row;
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            TTrValue v;
            v.FieldID = std::int32_t(i) + 1;
            v.FieldName = Fields[i].FieldName;
            // Each row gets one value per field, whatever the element's length: with three fields,
            // [1, null] gives 1, null, null, and surplus values are ignored. Testing `have` first
            // keeps element[i] within bounds.
            const bool have = element.is_array() && i < element.size();
            v.ValueIsNull = !have || element[i].is_null();
            if (!v.ValueIsNull) {
                v.StrValue = web::JsonValueText(element[i]);
            }
            row.push_back(std::move(v));
        }
        Data.push_back(std::move(row));
    }
}

QString TSlemmaRestDM::SlemmaTypeName(const QString& DataType) {
    if (DataType == u"TEXT") {
        return QStringLiteral("text");
    }
    if (DataType == u"DOUBLE PRECISION") {
        return QStringLiteral("double");
    }
    if (DataType == u"TIMESTAMP WITH TIME ZONE") {
        return QStringLiteral("timestamp");
    }
    // Other types only change case, as "INTEGER" to "integer". The matches above are exact, so a
    // lower-case "double precision" would pass through unchanged.
    return DataType.toLower();
}

// Fields must describe the columns of the file before the call; nothing here fetches them, and an
// empty Fields sends an empty schema.
void TSlemmaRestDM::LoadData(const QString& Source, const QString& FileName, bool Append) {
    const net::HttpHeaders headers = SignedHeaders();
    QString address = BaseAddress + QStringLiteral("/api/ImportService/import?name=") +
                      net::PercentEncoded(SourceName(Source)) + QStringLiteral("&delimiter=") +
                      net::PercentEncoded(QStringLiteral(",")) +
                      QStringLiteral("&withheader=1&nullstr=");
    if (Append) {
        address += QStringLiteral("&append=1");
    }
    // For the source "Sales=42" the address holds name=Sales and schemakey=42; without '=' the
    // schemakey is left empty.
    address +=
        QStringLiteral("&decimal_delimiter=.&schemakey=") + net::PercentEncoded(SchemaKey(Source));

    Json schema = Json::array();
    for (const TZUBFieldDef& f : Fields) {
        Json entry = Json::object();
        entry["TypeName"] = SlemmaTypeName(f.DataType).toStdString();
        entry["Name"] = f.FieldName.toStdString();
        // Sent as explicit JSON nulls, so the members are present in each entry.
        entry["Frequency"] = nullptr;
        entry["Description"] = nullptr;
        schema.push_back(std::move(entry));
    }
    net::MultipartPart fields{
        QStringLiteral("fields"),
        QByteArray::fromStdString(schema.dump(-1, ' ', false, Json::error_handler_t::replace)),
        {},
        "application/json; charset=utf-8"};
    // The service sees only the last part of the path, "a.csv" for "/tmp/in/a.csv"; the full path
    // goes into filePath.
    net::MultipartPart file{
        QStringLiteral("fileInput_0"), {}, QFileInfo(FileName).fileName(), "application/text"};
    file.filePath = FileName;
    const net::HttpResponse r = FHttp.postMultipart(address, {fields, file}, headers);
    // Any status outside 200 to 299 becomes an exception that carries the answer's body.
    if (r.status < 200 || r.status > 299) {
        throw net::HttpError(r.status, r.statusLine, r.body);
    }
}

}  // namespace kestrava
