// TImapClient: reads an IMAP4 mailbox over a TMailConnection: the mailbox is
// opened read-only (EXAMINE) and each message fetched whole with its UID
// (FETCH n (UID BODY.PEEK[])), so no flag changes and nothing is deleted.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "reader/sources/mail/mail_connection.h"

namespace kestrava::mail {

struct TImapMessage {
    QString Uid;  // empty when the server sent none
    QByteArray Content;
};

class TImapClient {
  public:
    explicit TImapClient(TProtocolLog& log) : connection_(TMailProtocol::IMAP, log) {}

    // Connects and logs in. Throws ReaderError.
    void Connect(const TMailAccount& account) { connection_.Open(account); }
    bool Connected() const { return connection_.IsOpen(); }
    bool UsesTLS() const { return connection_.UsesTLS(); }
    // Sends LOGOUT and closes; never throws.
    void Disconnect() { connection_.Close(); }

    // Opens `mailbox` read-only and returns its number of messages. Throws
    // ReaderError when the server refuses.
    int Examine(const QString& mailbox);
    // Message n (from 1) of the open mailbox. Throws ReaderError.
    TImapMessage Retrieve(int n);
    // The names of every mailbox of the account (LIST "" "*"), in the
    // server's order. Throws ReaderError.
    QStringList List();

  private:
    // One untagged answer: its text, in which each literal stands as
    // "{size}", and the literals in order.
    struct Untagged {
        QByteArray Text;
        QList<QByteArray> Literals;
    };
    // Sends `command` under a new tag and gathers the untagged answers up to
    // the tagged one; throws unless that says OK.
    QList<Untagged> Command(const QByteArray& command);

    TMailConnection connection_;
    int tag_ = 0;
};

// A mailbox name as an IMAP quoted string, in modified UTF-7 (RFC 3501).
QByteArray ImapMailboxName(const QString& name);
// A mailbox name as the server sends it (modified UTF-7, unquoted) in text.
// A malformed shift is kept as it stands.
QString ImapMailboxNameFromWire(const QByteArray& name);

}  // namespace kestrava::mail
