// TMailConnection: one logged-in connection to a POP3 or IMAP server, opened
// by libcurl (address, STARTTLS or TLS from the first byte, certificate and
// host name checks, the login), then spoken to line by line by the POP3 and
// IMAP clients. Every byte either side sends goes to the protocol log with
// the credentials masked (TCredentialMask).
//
// Threading: one owner, one thread; the calls block until the server answers
// or the answer time-out passes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>

#include "core/reader_connection.h"
#include "reader/sources/mail/protocol_log.h"

namespace kestrava::mail {

enum class TMailProtocol { POP3, IMAP };

// The codes of TReaderConnection::TLS for the mail sources.
enum TMailTLS : std::int32_t {
    mtNoTLS = 0,
    mtExplicitTLS = 1,  // STARTTLS when the server offers it
    mtImplicitTLS = 2,  // TLS from the first byte
    mtRequireTLS = 3,   // STARTTLS, or no connection
};

struct TMailAccount {
    QString Host;
    std::uint16_t Port = 0;  // 0: the protocol's standard port
    QString UserName;
    QString Password;
    std::int32_t TLS = mtNoTLS;
    // The CA certificates the server's certificate is checked against; empty:
    // the system's trusted certificates.
    QString CACertFile;
};

// The account a mail source connection names: Server, Port, UserName,
// Password, TLS and the CA file SSLCACert.
TMailAccount MailAccountOf(const TReaderConnection& c);

// Masks the credentials in the protocol lines a client sends: the arguments
// of PASS, APOP, an IMAP LOGIN and AUTH / AUTHENTICATE, and every line sent
// while a server's authentication challenges go on.
class TCredentialMask {
  public:
    static constexpr QByteArrayView kMask = "****";

    // The line as the protocol log may show it (without its line end).
    QByteArray Outgoing(QByteArrayView line);
    // A line the server sent; its answer to an authentication ends the
    // masking of continuation lines.
    void Incoming(QByteArrayView line);

  private:
    bool authenticating_ = false;
};

class TMailConnection {
  public:
    static constexpr int kConnectTimeoutSeconds = 30;
    static constexpr int kAnswerTimeoutSeconds = 60;

    TMailConnection(TMailProtocol protocol, TProtocolLog& log);
    TMailConnection(const TMailConnection&) = delete;
    TMailConnection& operator=(const TMailConnection&) = delete;
    ~TMailConnection();

    // Connects and logs in as `account` says. Throws ReaderError with the
    // cause (refused connection, TLS or certificate failure, denied login).
    // Precondition: not open.
    void Open(const TMailAccount& account);
    bool IsOpen() const;
    // The connection is protected by TLS.
    bool UsesTLS() const;
    // Ends the session with the protocol's closing command and closes the
    // connection; never throws.
    void Close();

    // Sends `line` and CR LF. Throws ReaderError.
    void SendLine(QByteArrayView line);
    // The next line without its line end. Throws ReaderError when the server
    // closes the connection or does not answer in time.
    QByteArray ReadLine();
    // The next `n` bytes as they come. Throws as ReadLine.
    QByteArray ReadBytes(qsizetype n);

  private:
    struct Curl;
    // Reads what the server sent into in_; throws when it closed or timed out.
    void Fill();
    // Until the socket is ready for `events` (poll's); throws at the time-out.
    void Wait(short events);
    void LogSent(QByteArrayView bytes);
    void LogReceived(QByteArrayView bytes);

    TMailProtocol protocol_;
    TProtocolLog& log_;
    TCredentialMask mask_;
    std::unique_ptr<Curl> curl_;
    QByteArray in_;
    qsizetype inPos_ = 0;
    bool tlsSeen_ = false;
};

}  // namespace kestrava::mail
