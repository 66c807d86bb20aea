// JSON answers of the web services, read with member order kept
// (nlohmann::ordered_json). Numbers with a fraction or an exponent, and
// integers beyond 64 bits, are kept as the text the service sent (as JSON
// strings), so decimals and big numbers never pass through a double.
//
// Thread-safe: pure functions.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "platform/net/http_client.h"

namespace kestrava::web {

using Json = nlohmann::ordered_json;

// The body of `answer` as JSON; raises ServiceError (status and the start
// of the body) when it is not JSON.
Json ParseJsonAnswer(const net::HttpResponse& answer);
// As ParseJsonAnswer for a body without its answer; false when it is not JSON.
bool TryParseJson(const QByteArray& body, Json& result);

// The text of a value: a string's own text (escapes decoded), "null", "true"
// or "false", a number as sent, an object or array as its JSON text.
QString JsonValueText(const Json& value);
// The text of member `name` of `object`; empty when it is missing.
QString MemberText(const Json& object, const char* name);

// Raises ServiceError for `answer` lacking the member `what`.
[[noreturn]] void RaiseUnexpected(const net::HttpResponse& answer, const char* what);

}  // namespace kestrava::web
