/*
 * Lets libcurl make the connection, negotiate TLS and log in, then uses the same socket for
 * line-by-line traffic through curl_easy_send and curl_easy_recv. Open prepares everything in a
 * local Curl object and moves it to curl_ only after the login succeeds, so a set curl_ is what
 * counts as open. Received bytes gather in in_, where inPos_ marks the first unread one; ReadLine
 * and ReadBytes share both and call Fill when they run short. Lines sent pass through mask_ before
 * they reach log_, during the login by way of the debug callback and afterwards from SendLine.
 */
#include "reader/sources/mail/mail_connection.h"

#include <curl/curl.h>
#include <poll.h>

#include <QList>
#include <mutex>

#include "reader/reader_error.h"
#include "reader/sources/mail/mail_messages.h"

namespace kestrava::mail {

namespace mailmsg = MailMessages;

namespace {

// The command word of an outgoing line: the first word for POP3, the word
// after the tag for IMAP; both are tried, as the mask does not know the
// protocol.
bool IsWord(QByteArrayView word, const char* expected) {
    return word.compare(QByteArrayView(expected), Qt::CaseInsensitive) == 0;
}

// Returns at most `most` words as views into `line`, so they are valid only while its buffer
// lives. Two spaces in a row give an empty word: "a  b" becomes "a", "", "b".
QList<QByteArrayView> Words(QByteArrayView line, int most) {
    QList<QByteArrayView> words;
    qsizetype from = 0;
    while (from < line.size() && words.size() < most) {
        qsizetype space = line.indexOf(' ', from);
        if (space < 0) {
            space = line.size();
        }
        words << line.sliced(from, space - from);
        from = space + 1;
    }
    return words;
}

// The line up to and including word `n` (from 0), then the mask.
QByteArray KeepWords(QByteArrayView line, const QList<QByteArrayView>& words, int n) {
    const QByteArrayView last = words[n];
    // The word is a view into `line`, so the distance between the data pointers is its offset. For
    // "APOP kestrava 1f2e3d" and n = 1 that is 5 + 8 = 13, which keeps "APOP kestrava".
    const qsizetype end = (last.data() - line.data()) + last.size();
    QByteArray kept = line.first(end).toByteArray();
    return kept + ' ' + TCredentialMask::kMask.toByteArray();
}

}  // namespace

QByteArray TCredentialMask::Outgoing(QByteArrayView line) {
    // Four words are enough: the deepest test asks whether anything follows the mechanism in "tag
    // AUTHENTICATE mechanism".
    const QList<QByteArrayView> w = Words(line, 4);
    if (w.isEmpty()) {
        return line.toByteArray();
    }
    if (IsWord(w[0], "PASS")) {
        return KeepWords(line, w, 0);
    }
    if (IsWord(w[0], "APOP") && w.size() > 1) {
        return KeepWords(line, w, 1);
    }
    // This must come before the test for an IMAP LOGIN: "AUTH LOGIN" also has LOGIN as its second
    // word, and taken for that command it would not set authenticating_, leaving the continuation
    // lines unmasked.
    if (IsWord(w[0], "AUTH") && w.size() > 1) {
        authenticating_ = true;
        return w.size() > 2 ? KeepWords(line, w, 1) : line.toByteArray();
    }
    // Only the tag and the command stay, so the user name is hidden along with the password.
    if (w.size() > 1 && IsWord(w[1], "LOGIN")) {
        return KeepWords(line, w, 1);
    }
    if (w.size() > 2 && IsWord(w[1], "AUTHENTICATE")) {
        authenticating_ = true;
        // A fourth word is an initial response sent with the command, and is masked; without one
        // the line holds nothing secret.
        return w.size() > 3 ? KeepWords(line, w, 2) : line.toByteArray();
    }
    if (w.size() > 1 && IsWord(w[1], "AUTHENTICATE")) {
        authenticating_ = true;
        return line.toByteArray();
    }
    // Reached only by lines that match no login command above. They are masked whole, since a
    // continuation line has no command word to keep.
    if (authenticating_) {
        return kMask.toByteArray();
    }
    return line.toByteArray();
}

void TCredentialMask::Incoming(QByteArrayView line) {
    // "+ challenge" asks for another continuation line; "+OK", "-ERR" and
    // tagged answers end the authentication.
    if (line != QByteArrayView("+") && !line.startsWith("+ ")) {
        authenticating_ = false;
    }
}

// Owns the libcurl handles and the buffer libcurl writes its error text to. The buffer's address
// is registered with the handle, so the object stays in one place on the heap; moving the
// unique_ptr does not move it.
struct TMailConnection::Curl {
    CURL* handle = nullptr;
    CURLU* url = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it refers to the URL handle and the error buffer. Either
    // pointer may be null when Open fails halfway.
    ~Curl() {
        if (handle) {
            curl_easy_cleanup(handle);
        }
        if (url) {
            curl_url_cleanup(url);
        }
    }
};

namespace {

void GlobalInit() {
    // curl_global_init has to finish before other libcurl calls; call_once makes threads that
    // arrive at the same time wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lines of a chunk the client library hands its debug callback, each with
// its line end.
template <typename F>
void ForEachLine(QByteArrayView bytes, F&& f) {
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype lf = bytes.indexOf('\n', from);
        // A last piece without LF is still passed on: "a\r\nb" gives "a\r\n" and "b".
        const qsizetype end = lf < 0 ? bytes.size() : lf + 1;
        f(bytes.sliced(from, end - from));
        from = end;
    }
}

QByteArrayView WithoutLineEnd(QByteArrayView line) {
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

}  // namespace

TMailAccount MailAccountOf(const TReaderConnection& c) {
    TMailAccount account;
    account.Host = c.Server;
    // Only the low 16 bits are kept. With 0 Open leaves the port out of the URL and libcurl takes
    // the standard port of the scheme.
    account.Port = static_cast<std::uint16_t>(c.Port & 0xFFFF);
    account.UserName = c.UserName;
    account.Password = c.Password;
    account.TLS = c.TLS;
    account.CACertFile = c.SSLCACert;
    return account;
}

// The log is held by reference and must outlive the connection, since closing can still write to
// it through the debug callback.
TMailConnection::TMailConnection(TMailProtocol protocol, TProtocolLog& log)
    : protocol_(protocol), log_(log) {}

TMailConnection::~TMailConnection() {
    Close();
}

// Tells whether a login succeeded and Close has not run since; the socket is not probed, so a
// connection the server dropped shows up only at the next send or read.
bool TMailConnection::IsOpen() const {
    return curl_ != nullptr;
}

// Set by the debug callback once TLS data passes. Open resets it, Close does not, so the answer
// stays readable after closing.
bool TMailConnection::UsesTLS() const {
    return tlsSeen_;
}

void TMailConnection::LogSent(QByteArrayView bytes) {
    ForEachLine(bytes, [this](QByteArrayView line) {
        log_.Sent(mask_.Outgoing(WithoutLineEnd(line)) + "\r\n");
    });
}

void TMailConnection::LogReceived(QByteArrayView bytes) {
    ForEachLine(bytes, [this](QByteArrayView line) {
        // The mask sees the line without its end, because Incoming compares with a bare "+"; the
        // log gets the line as received.
        mask_.Incoming(WithoutLineEnd(line));
        log_.Received(line);
    });
}

void TMailConnection::Open(const TMailAccount& account) {
    GlobalInit();
    // Kept local until the login has worked: each throw below frees both handles and leaves curl_
    // null.
    auto curl = std::make_unique<Curl>();
    curl->handle = curl_easy_init();
    curl->url = curl_url();
    if (!curl->handle || !curl->url) {
        throw ReaderError(QString::fromLatin1(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    const bool pop3 = protocol_ == TMailProtocol::POP3;
    const bool implicit = account.TLS == mtImplicitTLS;
    const char* scheme = pop3 ? (implicit ? "pop3s" : "pop3") : (implicit ? "imaps" : "imap");
    // The host goes in as a part of its own, so no character of it can
    // change the address.
    QString host = account.Host.trimmed();
    // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]", while one already bracketed
    // is left alone.
    if (host.contains(u':') && !host.startsWith(u'[')) {
        host = u'[' + host + u']';
    }
    CURLUcode bad = curl_url_set(curl->url, CURLUPART_SCHEME, scheme, 0);
    if (!bad) {
        bad = curl_url_set(curl->url, CURLUPART_HOST, host.toUtf8().constData(), 0);
    }
    if (!bad && account.Port != 0) {
        bad = curl_url_set(curl->url, CURLUPART_PORT, QByteArray::number(account.Port).constData(),
                           0);
    }
    if (bad) {
        throw ReaderError(QString::fromLatin1(curl_url_strerror(bad)) + QStringLiteral(": ") +
                          account.Host);
    }

    CURL* h = curl->handle;
    curl_easy_setopt(h, CURLOPT_CURLU, curl->url);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, pop3 ? "pop3,pop3s" : "imap,imaps");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl->error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Makes curl_easy_perform stop after connecting and logging in, leaving the socket to
    // curl_easy_send and curl_easy_recv.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(kConnectTimeoutSeconds));
    // Limits the wait for answers during the login; afterwards Wait applies the same number of
    // seconds.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kAnswerTimeoutSeconds));
    const QByteArray user = account.UserName.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    long useSsl = CURLUSESSL_NONE;
    // TRY goes on unencrypted when the server offers no STARTTLS, whereas ALL fails instead.
    // UsesTLS tells the caller how a TRY ended.
    switch (account.TLS) {
        case mtExplicitTLS:
            useSsl = CURLUSESSL_TRY;
            break;
        case mtImplicitTLS:
        case mtRequireTLS:
            useSsl = CURLUSESSL_ALL;
            break;
        default:
            break;
    }
    curl_easy_setopt(h, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host connected to; VERIFYPEER covers the
    // chain of issuers.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = account.CACertFile.toLocal8Bit();
    if (!ca.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    }
    // Without VERBOSE libcurl never calls the debug function, and both the login's log and
    // tlsSeen_ depend on it.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(
        h, CURLOPT_DEBUGFUNCTION,
        +[](CURL*, curl_infotype type, char* data, size_t size, void* self) -> int {
            auto* c = static_cast<TMailConnection*>(self);
            const QByteArrayView bytes(data, static_cast<qsizetype>(size));
            switch (type) {
                case CURLINFO_HEADER_OUT:
                    c->LogSent(bytes);
                    break;
                case CURLINFO_HEADER_IN:
                    c->LogReceived(bytes);
                    break;
                case CURLINFO_SSL_DATA_IN:
                case CURLINFO_SSL_DATA_OUT:
                    c->tlsSeen_ = true;
                    break;
                default:
                    break;
            }
            return 0;
        });

    // Reset before the transfer, as the callback changes these while curl_easy_perform runs.
    tlsSeen_ = false;
    mask_ = TCredentialMask();
    in_.clear();
    inPos_ = 0;
    const CURLcode rc = curl_easy_perform(h);
    // The client keeps pointers to the texts only while it logs in.
    curl_easy_setopt(h, CURLOPT_PASSWORD, "");
    if (rc != CURLE_OK) {
        // libcurl does not fill the buffer for every failure; the general text of the code stands
        // in when it is empty.
        const QString cause = curl->error[0] ? QString::fromLocal8Bit(curl->error)
                                             : QString::fromLatin1(curl_easy_strerror(rc));
        throw ReaderError(cause);
    }
    curl_ = std::move(curl);
}

void TMailConnection::Close() {
    if (!curl_) {
        return;
    }
    // The cleanup sends QUIT or LOGOUT and reads the answer.
    curl_.reset();
    in_.clear();
    inPos_ = 0;
}

void TMailConnection::Wait(short events) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(curl_->handle, CURLINFO_ACTIVESOCKET, &socket);
    pollfd p{static_cast<int>(socket), events, 0};
    // Only 0, the time-out, throws. An interrupted poll or a socket error returns too, and the
    // caller's loop finds out by repeating its curl call. Each wait starts a new 60000 ms, so the
    // limit is on silence, not on the whole transfer.
    if (::poll(&p, 1, kAnswerTimeoutSeconds * 1000) == 0) {
        throw ReaderError(mailmsg::kTimedOut);
    }
}

void TMailConnection::SendLine(QByteArrayView line) {
    if (!curl_) {
        throw ReaderError(mailmsg::kNotConnected);
    }
    QByteArray bytes = line.toByteArray() + "\r\n";
    // Logged before sending, so the log also shows a line whose sending failed.
    LogSent(bytes);
    qsizetype sentAll = 0;
    // curl_easy_send may take only part of the bytes; the loop goes on from the first unsent one.
    while (sentAll < bytes.size()) {
        size_t sent = 0;
        const CURLcode rc = curl_easy_send(curl_->handle, bytes.constData() + sentAll,
                                           static_cast<size_t>(bytes.size() - sentAll), &sent);
        if (rc == CURLE_AGAIN) {
            Wait(POLLOUT);
            continue;
        }
        if (rc != CURLE_OK) {
            throw ReaderError(QString::fromLatin1(curl_easy_strerror(rc)));
        }
        sentAll += static_cast<qsizetype>(sent);
    }
}

void TMailConnection::Fill() {
    if (!curl_) {
        throw ReaderError(mailmsg::kNotConnected);
    }
    // Drops what was already read so that in_ does not grow with the session. Offsets into in_
    // taken before a Fill are no longer valid after it.
    if (inPos_ > 0) {
        in_.remove(0, inPos_);
        inPos_ = 0;
    }
    char buffer[16384];
    for (;;) {
        size_t got = 0;
        const CURLcode rc = curl_easy_recv(curl_->handle, buffer, sizeof buffer, &got);
        if (rc == CURLE_AGAIN) {
            Wait(POLLIN);
            continue;
        }
        if (rc != CURLE_OK) {
            throw ReaderError(QString::fromLatin1(curl_easy_strerror(rc)));
        }
        // Success with no bytes means that the server closed the connection in an orderly way.
        if (got == 0) {
            throw ReaderError(mailmsg::kServerClosed);
        }
        const QByteArrayView chunk(buffer, static_cast<qsizetype>(got));
        log_.Received(chunk);
        in_.append(chunk);
        return;
    }
}

// Searches again from inPos_ after each Fill, because Fill moves the unread bytes to the front.
// Bytes behind the LF stay in in_ for the next call.
QByteArray TMailConnection::ReadLine() {
    for (;;) {
        const qsizetype lf = in_.indexOf('\n', inPos_);
        if (lf >= 0) {
            QByteArray line = in_.mid(inPos_, lf - inPos_);
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            inPos_ = lf + 1;
            return line;
        }
        Fill();
    }
}

// Takes bytes left over from ReadLine first. With 100 bytes in in_, inPos_ at 20 and n = 200, 80
// are there, so Fill runs until 200 are unread. The result may contain line ends, and n = 0 reads
// nothing.
QByteArray TMailConnection::ReadBytes(qsizetype n) {
    while (in_.size() - inPos_ < n) {
        Fill();
    }
    QByteArray bytes = in_.mid(inPos_, n);
    inPos_ += n;
    return bytes;
}

}  // namespace kestrava::mail
