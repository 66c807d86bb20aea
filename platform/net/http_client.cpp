/*
 * Sends HTTP requests through libcurl, each on a new easy handle, and waits for the answer. The
 * public verbs only prepare body and headers; send sets the options, runs the transfer and turns
 * its outcome into a response or an exception. While curl runs, its callbacks reach the response
 * and the cancel hooks through one Transfer on send's stack. Limits of the current TRequestScope,
 * if there is one, go before the client's own.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <QFile>
#include <QUrl>
#include <mutex>

#include "platform/net/net_error.h"
#include "platform/net/net_messages.h"
#include "platform/net/request_scope.h"

namespace kestrava::net {

namespace {

// libcurl's global set-up must precede its other use; call_once makes clients created at the same
// time wait until it is finished.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// What curl's callbacks get as their user pointer. It owns nothing: the targets must outlive
// curl_easy_perform. `scope` may be null, and the function behind `cancel` may be empty.
struct Transfer {
    HttpResponse* response;
    const HttpClient::CancelHook* cancel;
    const TRequestLimits* scope;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response->body.append(data, static_cast<qsizetype>(size * count));
    // Any other count than the one received would make curl fail the transfer.
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect or a 100 Continue) replaces the last.
        t->response->statusLine = QString::fromLatin1(line);
        t->response->headers.clear();
        t->response->body.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        t->response->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return size * count;
}

// Stops when either the client's hook or the scope's asks for it. A nonzero result makes curl end
// with CURLE_ABORTED_BY_CALLBACK, which send turns into HttpCancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    const bool stop =
        (*t->cancel && (*t->cancel)()) || (t->scope && t->scope->cancel && t->scope->cancel());
    return stop ? 1 : 0;
}

// Only for options whose string curl copies, because the UTF-8 bytes are gone when this returns.
void Set(CURL* c, CURLoption option, const QString& value) {
    curl_easy_setopt(c, option, value.toUtf8().constData());
}

// The headers of a call replace the client's by name, whatever the case: "Accept: a" and "X-Id: 1"
// merged with "accept: b" give "X-Id: 1" and "accept: b". Repeated names within `own` are all
// kept.
HttpHeaders Merged(const HttpHeaders& base, const HttpHeaders& own) {
    HttpHeaders all;
    for (const HttpHeader& h : base) {
        bool replaced = false;
        for (const HttpHeader& o : own) {
            replaced = replaced || o.first.compare(h.first, Qt::CaseInsensitive) == 0;
        }
        if (!replaced) {
            all.append(h);
        }
    }
    all.append(own);
    return all;
}

}  // namespace

// Borrows the caller's data, which is enough because send returns only after the transfer. If both
// pointers are null, the request has no body.
struct HttpClient::Body {
    const QByteArray* data = nullptr;  // null: no body
    const std::vector<MultipartPart>* parts = nullptr;
};

// Gives the first match; a missing header and one with an empty value look the same.
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const HttpHeader& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

HttpClient::HttpClient() {
    GlobalInit();
}
HttpClient::~HttpClient() = default;

void HttpClient::setHeader(const QByteArray& name, const QByteArray& value) {
    // Removing first, in any case of letters, leaves a single entry for the name.
    removeHeader(name);
    headers_.append({name, value});
}

void HttpClient::removeHeader(const QByteArray& name) {
    headers_.removeIf(
        [&](const HttpHeader& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpClient::setBasicAuth(const QString& userName, const QString& password, bool upFront) {
    userName_ = userName;
    password_ = password;
    authUpFront_ = upFront;
}

// Names and values are escaped, so separators inside them survive: a = "x y" and b = "1&2" give
// "a=x%20y&b=1%262". Even an empty first field leaves "=", so the next one still gets its "&".
QByteArray HttpClient::FormBody(const FormFields& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpResponse HttpClient::get(const QString& url, const HttpHeaders& headers) {
    return send("GET", url, Body{}, headers);
}

HttpResponse HttpClient::del(const QString& url, const HttpHeaders& headers) {
    return send("DELETE", url, Body{}, headers);
}

HttpResponse HttpClient::post(const QString& url, const QByteArray& body,
                              const QByteArray& contentType, const HttpHeaders& headers) {
    HttpHeaders all = headers;
    if (!contentType.isEmpty()) {
        // Added to the call's headers, so it replaces a Content-Type set on the client. With none
        // at all, curl sends its own default for posted data, the form type.
        all.append(HttpHeader("Content-Type", contentType));
    }
    return send("POST", url, Body{&body, nullptr}, all);
}

HttpResponse HttpClient::patch(const QString& url, const QByteArray& body,
                               const QByteArray& contentType, const HttpHeaders& headers) {
    HttpHeaders all = headers;
    if (!contentType.isEmpty()) {
        all.append(HttpHeader("Content-Type", contentType));
    }
    return send("PATCH", url, Body{&body, nullptr}, all);
}

HttpResponse HttpClient::postForm(const QString& url, const FormFields& fields,
                                  const HttpHeaders& headers) {
    return post(url, FormBody(fields), "application/x-www-form-urlencoded", headers);
}

HttpResponse HttpClient::postMultipart(const QString& url, const std::vector<MultipartPart>& parts,
                                       const HttpHeaders& headers) {
    return send("POST", url, Body{nullptr, &parts}, headers);
}

HttpResponse HttpClient::send(const char* method, const QString& url, const Body& body,
                              const HttpHeaders& headers) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw NetError(QString::fromLatin1(messages::kCannotStart));
    }
    CURL* c = easy.get();
    HttpResponse response;
    const TRequestLimits* scope = TRequestScope::Current();
    Transfer transfer{&response, &cancel_, scope};
    // Starts empty, which later tells whether curl wrote a detailed message.
    char error[CURL_ERROR_SIZE] = {};

    Set(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Redirects are limited as well, so an answer cannot lead the client to another protocol such
    // as file.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.isEmpty()) {
        Set(c, CURLOPT_CAINFO, caFile_);
    }
    // Only a positive limit of the scope counts; with 0 the client's own value stays in force.
    const int connectMs =
        scope && scope->connectTimeoutMs > 0 ? scope->connectTimeoutMs : connectTimeoutMs_;
    const int lowSpeedS =
        scope && scope->lowSpeedTimeoutS > 0 ? scope->lowSpeedTimeoutS : lowSpeedTimeoutS_;
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(transferTimeoutMs_));
    if (lowSpeedS > 0) {
        // Gives up when the speed stays below one byte per second for that many seconds, so a slow
        // but moving transfer goes on.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedS));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Progress reports are off by default; without this OnProgress would not be called and nothing
    // could cancel the transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    if (!userName_.isEmpty() && !password_.isEmpty()) {
        TRequestScope::PasswordGoesTo(url);
    }
    // A proxy is reached over plain http, so its password can be read on
    // the way.
    if (scope && scope->passwordInClear && !proxy_.host.isEmpty() && !proxy_.userName.isEmpty() &&
        !proxy_.password.isEmpty()) {
        scope->passwordInClear(QStringLiteral("%1:%2").arg(proxy_.host).arg(proxy_.port));
    }
    // With Basic as the only method, curl sends the credentials with the first request.
    if (!userName_.isEmpty()) {
        Set(c, CURLOPT_USERNAME, userName_);
        Set(c, CURLOPT_PASSWORD, password_);
        // With more than one method allowed, curl waits for the challenge.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH,
                         authUpFront_ ? CURLAUTH_BASIC : (CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    // Without a host the option stays unset, and curl then follows its proxy environment
    // variables.
    if (!proxy_.host.isEmpty()) {
        Set(c, CURLOPT_PROXY, proxy_.host);
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxy_.port));
        if (!proxy_.userName.isEmpty()) {
            Set(c, CURLOPT_PROXYUSERNAME, proxy_.userName);
            Set(c, CURLOPT_PROXYPASSWORD, proxy_.password);
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
        }
    }

    // Must live until the transfer is over, since the handle only refers to it. Being declared
    // after `easy`, it is freed before the handle.
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    const std::string methodName(method);
    if (body.parts) {
        mime.reset(curl_mime_init(c));
        for (const MultipartPart& p : *body.parts) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, p.name.toUtf8().constData());
            if (p.filePath.isEmpty()) {
                // curl copies this data; the explicit size lets it contain zero bytes. A part with
                // a file path is instead read from disk during the transfer.
                curl_mime_data(part, p.data.constData(), static_cast<size_t>(p.data.size()));
            } else if (curl_mime_filedata(part, QFile::encodeName(p.filePath).constData()) !=
                       CURLE_OK) {
                throw NetError(QString::fromLatin1(messages::kCannotReadPart) + p.filePath);
            }
            // Comes after curl_mime_filedata, which sets the file's base name as the name sent;
            // this replaces it.
            if (!p.fileName.isEmpty()) {
                curl_mime_filename(part, p.fileName.toUtf8().constData());
            }
            if (!p.contentType.isEmpty()) {
                curl_mime_type(part, p.contentType.constData());
            }
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (body.data) {
        // curl does not copy the body but reads it from the caller's array. The explicit size
        // keeps it from stopping at a zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.data->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data->constData());
    }
    // A POST needs nothing here, since setting a body or parts already selects it. For PATCH and
    // DELETE only the method word is replaced.
    if (methodName == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (methodName != "POST") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    }

    std::unique_ptr<curl_slist, ListDeleter> list;
    // curl would otherwise wait for "100 Continue" before larger bodies.
    // "Expect:" leaves the header out: curl would otherwise wait for
    // "100 Continue" before larger bodies, which some servers refuse.
    list.reset(curl_slist_append(nullptr, "Expect:"));
    for (const HttpHeader& h : Merged(headers_, headers)) {
        // "Name;" sends a header without a value.
        const QByteArray line = h.second.isEmpty() ? h.first + ';' : h.first + ": " + h.second;
        // The append returns the head of the list, usually the same pointer; without release,
        // reset would free the list it is about to keep.
        list.reset(curl_slist_append(list.release(), line.constData()));
    }
    // The list is not copied either, so `list` has to outlast the transfer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

    const CURLcode rc = curl_easy_perform(c);
    // Tested before the general failure so that callers can tell a cancelled request from a broken
    // one.
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        throw HttpCancelled(QString::fromLatin1(messages::kCancelled));
    }
    if (rc != CURLE_OK) {
        const QString text =
            error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(rc));
        // User name, password and query are cut from the address shown, as they may hold secrets.
        QUrl shown(url);
        shown.setUserInfo({});
        shown.setQuery(QString());
        throw NetError(QString::fromLatin1(messages::kTransferFailed)
                           .arg(QString::fromLatin1(method), shown.toString(), text));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    // The pointer belongs to the handle, so the text is copied before the handle is freed. After
    // redirects it is the last address.
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    response.status = static_cast<int>(status);
    response.url = effective ? QString::fromUtf8(effective) : url;
    // An answer from 400 up is thrown with its body, so callers can read the server's explanation.
    // A 302 with redirects turned off is returned as a normal response.
    if (response.status >= 400) {
        throw HttpError(response.status, response.statusLine, response.body);
    }
    return response;
}

// Escapes separators too, so the result fits into one path segment or query value: "a b/c" becomes
// "a%20b%2Fc".
QString PercentEncoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

}  // namespace kestrava::net
