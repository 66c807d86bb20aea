/*
 * Parses service answers through nlohmann's SAX interface and turns the values into text.
 * ParseJsonAnswer wraps TryParseJson, which feeds the body to ExactNumbers, and raises when that
 * reports false. MemberText looks a member up and passes it to JsonValueText.
 */
#include "services/web/json_answer.h"

#include "platform/net/net_error.h"
#include "services/web/service_error.h"
#include "services/web/web_messages.h"

namespace kestrava::web {

namespace {

// Builds the document as the library does, but hands numbers that a double
// cannot hold exactly on as their text.
class ExactNumbers : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    // The false turns parse exceptions off, so bad input shows as a failed parse.
    explicit ExactNumbers(Json& root) : json_sax_dom_parser(root, false) {}

    // Runs for fractions, exponents and integers beyond 64 bits; storing the raw text keeps "0.10"
    // as "0.10". sax_parse is a template over the handler's type, so hiding the base method is
    // enough.
    bool number_float(double, const std::string& text) {
        std::string copy = text;
        return json_sax_dom_parser::string(copy);
    }
};

}  // namespace

bool TryParseJson(const QByteArray& body, Json& result) {
    Json root;
    ExactNumbers sax(root);
    if (!Json::sax_parse(body.constData(), body.constData() + body.size(), &sax) ||
        sax.is_errored() || root.is_discarded()) {
        return false;
    }
    // `result` keeps its old value when parsing fails.
    result = std::move(root);
    return true;
}

Json ParseJsonAnswer(const net::HttpResponse& answer) {
    Json root;
    if (!TryParseJson(answer.body, root)) {
        throw ServiceError(QString::fromLatin1(messages::kNotJson)
                               .arg(answer.status)
                               .arg(net::BodyStart(answer.body)));
    }
    return root;
}

QString JsonValueText(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    // Bytes that are not UTF-8 are replaced here; dump would raise on them by default.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString MemberText(const Json& object, const char* name) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(name);
    return it == object.end() ? QString() : JsonValueText(*it);
}

void RaiseUnexpected(const net::HttpResponse& answer, const char* what) {
    throw ServiceError(QString::fromLatin1(messages::kUnexpectedJson)
                           .arg(answer.status)
                           .arg(QString::fromLatin1(what), net::BodyStart(answer.body)));
}

}  // namespace kestrava::web
