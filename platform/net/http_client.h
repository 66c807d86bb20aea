// HttpClient: HTTP/1.1 requests over libcurl for the web-service clients.
// GET, POST, PATCH and DELETE with raw, form (percent-encoded) and multipart
// bodies; headers of the client and of one request; basic authentication; a
// proxy with credentials; redirects (http and https only, credentials never
// sent on to another host); TLS that always checks the peer and its host
// name, against the system's store or a CA file; time-outs and a cancel hook,
// and those of the thread's TRequestScope.
//
// An answer with status 400 or above raises HttpError (status line and the
// start of the body), a request that does not complete raises NetError with
// libcurl's text, a cancelled one HttpCancelled. Nothing is logged: neither
// credentials nor bodies leave the client except in the answer.
//
// Threading: one client serves one thread at a time; clients on different
// threads are independent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrava::net {

// `text` percent-encoded for a path segment or a query value: every byte of
// its UTF-8 but letters, digits and "-._~".
QString PercentEncoded(const QString& text);

// Header name and value, as sent or received.
using HttpHeader = QPair<QByteArray, QByteArray>;
using HttpHeaders = QList<HttpHeader>;
// Form field name and value, before encoding.
using FormFields = QList<QPair<QString, QString>>;

// One part of a multipart/form-data body; a part with a file name is sent as
// a file upload. With `filePath` the content is read from that file while
// the request is sent, instead of from `data`.
struct MultipartPart {
    QString name;
    QByteArray data;
    QString fileName;
    QByteArray contentType;
    QString filePath = {};
};

struct HttpResponse {
    int status = 0;
    // The status line of the final answer without its line end, e.g.
    // "HTTP/1.1 200 OK".
    QString statusLine;
    HttpHeaders headers;
    QByteArray body;
    // The address that answered, after redirects.
    QString url;

    // The value of the first header called `name` (ignoring case); empty
    // when there is none.
    QByteArray header(const QByteArray& name) const;
};

struct HttpProxy {
    QString host;  // empty: no proxy
    int port = 0;
    QString userName;
    QString password;
};

class HttpClient {
  public:
    // Returns true to stop the running request.
    using CancelHook = std::function<bool()>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Headers sent with every request; a request's own header of the same
    // name replaces it.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
    // Basic authentication. With `upFront` the credentials go with the first
    // request; otherwise only in answer to the server's challenge. An empty
    // user name switches authentication off.
    void setBasicAuth(const QString& userName, const QString& password, bool upFront = true);
    void setProxy(const HttpProxy& proxy) { proxy_ = proxy; }
    // CA certificates (PEM) to verify peers with instead of the system's
    // store; empty: the system's store.
    void setCaFile(const QString& path) { caFile_ = path; }
    void setFollowRedirects(bool follow) { followRedirects_ = follow; }
    // Milliseconds; 0: no limit. The transfer limit covers the whole request.
    // A TRequestScope's connect time-out replaces this client's.
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
    // Seconds a request may move less than one byte a second, as when the
    // peer stalls; 0: no limit. A TRequestScope's replaces this client's.
    void setLowSpeedTimeout(int seconds) { lowSpeedTimeoutS_ = seconds; }
    // Asked several times a second while a request runs, and at least once
    // a second while it waits; so is the cancel test of a TRequestScope.
    void setCancelHook(CancelHook hook) { cancel_ = std::move(hook); }

    static constexpr int kDefaultConnectTimeoutMs = 30000;
    static constexpr int kDefaultLowSpeedTimeoutS = 60;

    HttpResponse get(const QString& url, const HttpHeaders& headers = {});
    HttpResponse del(const QString& url, const HttpHeaders& headers = {});
    // `contentType` empty: none is sent unless one of the headers names it.
    HttpResponse post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                      const HttpHeaders& headers = {});
    HttpResponse patch(const QString& url, const QByteArray& body, const QByteArray& contentType,
                       const HttpHeaders& headers = {});
    // application/x-www-form-urlencoded body of `fields`, in their order.
    HttpResponse postForm(const QString& url, const FormFields& fields,
                          const HttpHeaders& headers = {});
    HttpResponse postMultipart(const QString& url, const std::vector<MultipartPart>& parts,
                               const HttpHeaders& headers = {});

    // The form encoding of `fields`: name=value pairs joined by "&", each
    // percent-encoded from UTF-8, blanks as "%20".
    static QByteArray FormBody(const FormFields& fields);

  private:
    struct Body;
    HttpResponse send(const char* method, const QString& url, const Body& body,
                      const HttpHeaders& headers);

    HttpHeaders headers_;
    QString userName_;
    QString password_;
    bool authUpFront_ = true;
    HttpProxy proxy_;
    QString caFile_;
    bool followRedirects_ = true;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int transferTimeoutMs_ = 0;
    int lowSpeedTimeoutS_ = kDefaultLowSpeedTimeoutS;
    CancelHook cancel_;
};

}  // namespace kestrava::net
