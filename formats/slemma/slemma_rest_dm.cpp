/*
 * Fetches a Slemma source with one signed POST and turns the JSON answer into field definitions
 * and rows. GetData calls GetSchemaInfo, which sends the request through SignedPost and fills
 * Fields, and then parses the same answer again for its rows. Fields must be filled first, because
 * rows are laid out by it. The results stay in the module until the next call clears them.
 */
#include "formats/slemma/slemma_rest_dm.h"

#include <QCryptographicHash>

#include "formats/slemma/slemma_messages.h"
#include "formats/web/json_answer.h"
#include "formats/web/service_error.h"

namespace kestrava {

using web::Json;

namespace {

constexpr qsizetype kMaxKey = 2000;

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
    // The pointer leads into `answer`, which must outlive its use.
    return it != user->end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

TSlemmaRestDM& SlemmaModule() {
    static TSlemmaRestDM module;
    return module;
}

// Only the first "=" divides: "Sales=abc=1" has the name "Sales" and the key "abc=1". Without one,
// the text serves as both.
QString TSlemmaRestDM::SchemaKey(const QString& Source) {
    const qsizetype at = Source.indexOf(u'=');
    return at < 0 ? Source.left(kMaxKey) : Source.mid(at + 1, kMaxKey);
}

QString TSlemmaRestDM::SourceName(const QString& Source) {
    const qsizetype at = Source.indexOf(u'=');
    return at < 0 ? Source : Source.left(at);
}

// Values once filled in are kept, so a later change of the settings has no effect until App_ID or
// Client_Secret is emptied.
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

QByteArray TSlemmaRestDM::SignedPost(const QString& path, const QByteArray& body) {
    SetApplicationCredentials();
    // The key comes before the token, with nothing between them; the digest is sent as 40
    // hexadecimal digits.
    const QByteArray sig =
        QCryptographicHash::hash((Client_Secret + Permanent_Token).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex();
    const net::HttpResponse r =
        FHttp.post(BaseAddress + path, body, "application/json",
                   {{"sig", sig}, {"appid", App_ID.toUtf8()}, {"Accept", "application/json"}});
    return r.body;
}

// An answer that does not parse or has no "Fields" array leaves Fields empty and is still
// returned, so the caller can judge it.
QString TSlemmaRestDM::GetSchemaInfo(const QString& Source) {
    Fields.clear();
    const QByteArray answer = SignedPost(QStringLiteral("/api?s=SourceService&m=openSchema"),
                                         Json::array({SchemaKey(Source).toStdString()}).dump().c_str());
    Json root;
    if (web::TryParseJson(answer, root)) {
        if (const Json* fields = UserDataArray(root, "Fields")) {
            for (const Json& f : *fields) {
                TZUBFieldDef d;
                d.FieldNo = std::int32_t(Fields.size()) + 1;
                d.FieldName = web::MemberText(f, "InputName");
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
    if (!rows) {
        // An object without a "Rows" array is taken as a source with no rows, not as an error.
        return;
    }
    for (const Json& element : *rows) {
        TTrValues row;
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            TTrValue v;
            v.FieldID = std::int32_t(i) + 1;
            v.FieldName = Fields[i].FieldName;
            // Cells match fields by position. With three fields, the row [5, null] gives "5" and
            // two nulls; cells beyond the last field are dropped, and an element that is no array
            // gives a row of nulls.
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

}  // namespace kestrava
