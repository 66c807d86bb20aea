// TPop3Client: reads a POP3 mailbox over a TMailConnection: the message
// count (STAT), the unique identifiers (UIDL, when the server has it) and
// whole messages (RETR). It deletes nothing.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "reader/sources/mail/mail_connection.h"

namespace kestrava::mail {

class TPop3Client {
  public:
    explicit TPop3Client(TProtocolLog& log) : connection_(TMailProtocol::POP3, log) {}

    // Connects, logs in and asks for the message count and identifiers.
    // Throws ReaderError.
    void Connect(const TMailAccount& account);
    bool Connected() const { return connection_.IsOpen(); }
    bool UsesTLS() const { return connection_.UsesTLS(); }
    // Sends QUIT and closes; never throws.
    void Disconnect() { connection_.Close(); }

    int MessageCount() const { return count_; }
    // The identifier of message n (from 1); empty when the server has none.
    QString Uid(int n) const;
    // Message n (from 1) as the server stores it, its lines ended by CR LF.
    // Throws ReaderError.
    QByteArray Retrieve(int n);

  private:
    // The first line of the answer to `command`; throws on "-ERR".
    QByteArray Command(const QByteArray& command);
    // The lines of a multi-line answer up to the lone ".", dots unstuffed.
    QList<QByteArray> ReadLines();

    TMailConnection connection_;
    int count_ = 0;
    QStringList uids_;
};

}  // namespace kestrava::mail
