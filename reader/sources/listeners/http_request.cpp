/*
 * Turns one parsed request into a filled row, or into an outcome that ends it without a row. The
 * method is tested first, then the body is read according to its content type, and the target,
 * Host header and method text are taken last. The query waits until then because form fields found
 * in the body take the place of the text after "?".
 */
#include "reader/sources/listeners/http_request.h"

#include <QByteArrayView>
#include <QList>

#include "platform/rtl/ansi_code_page.h"
#include "reader/sources/listeners/multipart.h"
#include "reader/sources/listeners/wire_text.h"

namespace kestrava::listeners {

namespace http = boost::beast::http;

namespace {

QByteArrayView View(boost::beast::string_view s) {
    return QByteArrayView(s.data(), static_cast<qsizetype>(s.size()));
}

// A file part that is not text keeps its bytes, one character each, even
// when they happen to be valid UTF-8, so it reaches a binary column as sent.
bool IsTextPart(const TFormPart& part) {
    // A missing type counts as text, and a charset makes a part text whatever its type:
    // application/octet-stream with charset=utf-8 is decoded, image/png without one is not.
    const QByteArray& t = part.type;
    return t.isEmpty() || !part.charset.isEmpty() || t.startsWith("text/") ||
           t == "application/xml" || t == "application/json" || t.endsWith("+xml") ||
           t.endsWith("+json");
}

}  // namespace

THTTPRequestRow ReadHTTPRequest(const http::request<http::string_body>& req) {
    using TOutcome = THTTPRequestRow::TOutcome;
    THTTPRequestRow row;
    const http::verb verb = req.method();
    // Tested before the body, so a malformed form sent with PUT ends as Ignored, not BadRequest.
    if (verb != http::verb::get && verb != http::verb::head && verb != http::verb::post) {
        row.outcome = TOutcome::Ignored;
        return row;
    }

    QString fields;
    const QByteArrayView body(req.body().data(), static_cast<qsizetype>(req.body().size()));
    const THeaderValue type = ParseHeaderValue(View(req[http::field::content_type]));
    if (type.value == "multipart/form-data") {
        const QString boundary = type.params.value("boundary");
        if (boundary.isEmpty()) {
            row.outcome = TOutcome::BadRequest;
            return row;
        }
        QList<TFormPart> parts;
        const TFormResult result = ParseFormData(body, boundary.toUtf8(), parts);
        if (result == TFormResult::ClosingFirst) {
            row.outcome = TOutcome::BadRequest;
            return row;
        }
        if (result == TFormResult::NoBoundary) {
            row.outcome = TOutcome::NoBoundary;
            return row;
        }
        for (const TFormPart& part : parts) {
            if (part.hasFileName) {
                // With several file parts the last one wins, while the fields of all parts are
                // kept in their order.
                row.fileName = UploadBaseName(part.fileName);
                row.fileData = IsTextPart(part) ? DecodeWireText(part.body, part.charset)
                                                : rtl::AnsiToString(part.body);
            } else if (!part.name.isEmpty()) {
                // A field's value ends at its first NUL.
                const qsizetype nul = part.body.indexOf('\0');
                const QByteArrayView value =
                    QByteArrayView(part.body).first(nul < 0 ? part.body.size() : nul);
                if (!fields.isEmpty()) {
                    fields += u'&';
                }
                fields += part.name + u'=' + DecodeWireText(value, part.charset);
            }
        }
    } else if (type.value == "text/xml" && !body.isEmpty()) {
        // A bare XML body carries no file name; without this one the empty-name check below would
        // drop its data.
        row.fileName = QStringLiteral("Xml");
        row.fileData = DecodeWireText(body, type.params.value("charset").toLatin1());
    }
    if (row.fileName.isEmpty()) {
        // A name such as ".." has an empty base name, and its data goes with it.
        row.fileData.clear();
    }

    const QByteArrayView target = View(req.target());
    const qsizetype question = target.indexOf('?');
    // For "/x?a=1" question is 2: the URI is the first 2 characters, "/x", and the query starts at
    // 3, "a=1".
    row.uri = DecodeWireText(target.first(question < 0 ? target.size() : question));
    row.query = !fields.isEmpty() ? fields
                : question < 0    ? QString()
                                  : DecodeWireText(target.sliced(question + 1));
    row.host = DecodeWireText(View(req[http::field::host]));
    row.command = QString::fromLatin1(View(req.method_string())).toUpper();
    return row;
}

}  // namespace kestrava::listeners
