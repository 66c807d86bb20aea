/*
 * Runs a browser login through a small HTTP listener on the loopback interface. The constructor
 * binds the port, so the redirect address is known before the caller builds the authorisation
 * address for WaitForCode. WaitForCode draws a state, opens the browser and hands each accepted
 * connection to Serve until one is the expected redirect. Serve leaves its result in FCode or
 * FError, which WaitForCode and Error pass on.
 */
#include "platform/net/browser_login.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <chrono>
#include <mutex>

#include "platform/net/net_error.h"
#include "platform/net/net_messages.h"

namespace kestrava::net {

namespace {

// Longest single wait for a connection, and so the pace at which the cancel hook and the deadline
// are looked at while nobody connects.
constexpr int kPollMs = 100;
// A browser sends its request at once; a connection that does not is dropped.
constexpr int kRequestWaitMs = 5000;
// Checked before each read, so a head can end somewhat larger: 16383 bytes plus a full buffer of
// 2048 makes 18431.
constexpr qsizetype kMaxRequest = 16384;

struct OpenerSetting {
    std::mutex lock;
    BrowserLogin::Opener opener;
};

OpenerSetting& TheOpener() {
    static OpenerSetting setting;
    return setting;
}

// True means only that xdg-open was started, not that a page was shown.
bool OpenInDesktopBrowser(const QUrl& url) {
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   {QString::fromLatin1(url.toEncoded())});
}

// Four 32-bit words give 16 bytes, thus 32 hex digits, which need no escaping in a query.
QString RandomState() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// Makes "/back/" and "/back" compare equal, and likewise "/" and an empty path.
QString WithoutTrailingSlash(QString path) {
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

// Reads the request head (up to the blank line) of `client`.
QByteArray ReadHead(int client) {
    QByteArray head;
    char buffer[2048];
    // One deadline for the whole head, so a client that sends byte by byte cannot renew it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    // The whole head is searched each time because the blank line may be split between two reads.
    while (!head.contains("\r\n\r\n") && head.size() < kMaxRequest) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{client, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) {
            break;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        // Zero means the client closed its side; what has arrived so far is still returned.
        if (n <= 0) {
            break;
        }
        head.append(buffer, n);
    }
    return head;
}

void Answer(int client, int status, const char* reason, const QString& text) {
    // The text may contain the error value from the request, so it is escaped before it goes into
    // the page. The length sent is that of the UTF-8 bytes, not of the characters.
    const QByteArray body = "<!DOCTYPE html><html><body><p>" + text.toHtmlEscaped().toUtf8() +
                            "</p></body></html>";
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
    qsizetype sent = 0;
    while (sent < reply.size()) {
        // send may take only part of the reply, hence the loop; MSG_NOSIGNAL keeps a closed
        // connection from raising SIGPIPE.
        const ssize_t n =
            ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += n;
    }
}

}  // namespace

BrowserLogin::BrowserLogin(const QString& redirectAddress) {
    const QUrl url(redirectAddress.trimmed(), QUrl::StrictMode);
    const QString host = url.host().toLower();
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("http") ||
        (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        throw NetError(QString::fromLatin1(messages::kBadRedirectAddress).arg(redirectAddress));
    }
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0) {
        throw NetError(QString::fromLatin1(messages::kCannotListen).arg(redirectAddress));
    }
    // Lets a fixed port be bound again while connections of an earlier login are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // QUrl gives -1 for a missing port; it becomes 0, which asks the system for a free one.
    // getsockname below then puts the real port into `address`.
    address.sin_port = htons(quint16(std::max(url.port(), 0)));
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 8) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(FListener);
        // The destructor does not run when a constructor throws, so the socket is closed here.
        FListener = -1;
        throw NetError(QString::fromLatin1(messages::kCannotListen).arg(redirectAddress));
    }
    FPath = url.path();
    FRedirectUri = QStringLiteral("http://%1:%2%3").arg(host).arg(ntohs(address.sin_port)).arg(FPath);
    FPath = WithoutTrailingSlash(FPath);
}

BrowserLogin::~BrowserLogin() {
    if (FListener >= 0) {
        ::close(FListener);
    }
}

void BrowserLogin::SetOpener(Opener opener) {
    OpenerSetting& s = TheOpener();
    const std::lock_guard guard(s.lock);
    s.opener = std::move(opener);
}

QString BrowserLogin::WaitForCode(const QString& address, int timeoutMs) {
    FCode.clear();
    FError.clear();
    // Drawn anew for each call, so a late redirect from an earlier attempt no longer matches.
    FState = RandomState();
    const QUrl url(address + (address.contains(u'?') ? u'&' : u'?') + QStringLiteral("state=") +
                       FState,
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    Opener opener;
    {
        OpenerSetting& s = TheOpener();
        const std::lock_guard guard(s.lock);
        // The opener is copied so that it runs without the lock and may take its time or change
        // the setting.
        opener = s.opener ? s.opener : Opener(OpenInDesktopBrowser);
    }
    // The scheme is checked before the opener is called, so another kind of address never reaches
    // it.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !opener(url)) {
        FError = QString::fromLatin1(messages::kBrowserNotOpened);
        return {};
    }
    // The time starts once the opener has returned. A browser that connects earlier waits in the
    // backlog, as the constructor already listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FCancel && FCancel()) {
            FError = QString::fromLatin1(messages::kLoginCancelled);
            return {};
        }
        pollfd p{FListener, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const bool done = Serve(client);
        ::close(client);
        if (done) {
            // Empty when the redirect carried no code; Serve has then set FError.
            return FCode;
        }
    }
    FError = QString::fromLatin1(messages::kLoginTimedOut);
    return {};
}

bool BrowserLogin::Serve(int client) {
    const QByteArray head = ReadHead(client);
    // A usable request line has three parts, such as "GET /back?code=x&state=y HTTP/1.1".
    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    if (line.size() != 3 || line[0] != "GET" || !line[1].startsWith('/')) {
        Answer(client, 400, "Bad Request", QString::fromLatin1(messages::kNotTheRedirect));
        return false;
    }
    const QByteArray target = line[1];
    const qsizetype mark = target.indexOf('?');
    const QString path = QUrl::fromPercentEncoding(target.left(mark < 0 ? target.size() : mark));
    // Browsers also ask for things like a site icon; such requests get a 404 and do not end the
    // login.
    if (WithoutTrailingSlash(path) != FPath) {
        Answer(client, 404, "Not Found", QString::fromLatin1(messages::kNotTheRedirect));
        return false;
    }
    const QUrlQuery query(QString::fromLatin1(mark < 0 ? QByteArray() : target.mid(mark + 1)));
    // Compared before code or error is read, so a request with a wrong state leaves FCode and
    // FError untouched.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != FState) {
        Answer(client, 400, "Bad Request", QString::fromLatin1(messages::kNotTheRedirect));
        return false;
    }
    FCode = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    // A redirect without a code is still the service's answer, so it ends the wait; the user sees
    // the reason in the browser.
    if (FCode.isEmpty()) {
        const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
        FError = error.isEmpty() ? QString::fromLatin1(messages::kNoCode)
                                 : QString::fromLatin1(messages::kLoginRefused).arg(error);
        Answer(client, 200, "OK", FError);
        return true;
    }
    Answer(client, 200, "OK", QString::fromLatin1(messages::kLoginDone));
    return true;
}

}  // namespace kestrava::net
